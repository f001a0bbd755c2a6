#pragma once

#include "engine/NoteValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** Olva's parameters, each declared once in Parameters.cpp with its ID, name, range, default and
    unit, and held here by its type. The choice lists are the engine's tables (NoteValues.h) and
    modeNames below; the editor's boxes take their items from the parameters they are attached to. */
namespace olva
{
/** The routing choices, in index order. Index 1 is "Dual"; every other value routes "Ping-Pong". */
inline constexpr std::array<const char*, 2> modeNames { "Ping-Pong", "Dual" };
inline constexpr int dualMode = 1;

class ParametersBeingMade;

/** A parameter that holds a whole number of a unit. Its name is its caption, its tap's number when
    it belongs to a tap, and its unit: "Time 1 [ms]". */
class NumberParameter : public juce::AudioParameterFloat
{
public:
    /** What a number parameter is, apart from its tap and its default. */
    struct Declaration
    {
        const char* id;        // "time": a tap's parameter adds the tap's number, "time1"
        const char* caption;   // "Time", as the window labels it
        const char* unit;      // "ms"
        float start, end;
    };

    NumberParameter (const Declaration& declaration, int tap, float defaultValue);

    /** What the window shows after a value: " ms". */
    juce::String getSuffix() const { return " " + unit; }

    const juce::String caption, unit;
};

/** A tap's five parameters. Tap 1 and tap 2 are made from the same declaration, each with its own
    number and defaults. */
struct TapParameters
{
    /** What differs between the taps. */
    struct Start
    {
        int number, note, subdivision;
        float timeMs, pan, feedback;
    };

    TapParameters (ParametersBeingMade& made, const Start& start);

    const int number;
    juce::AudioParameterChoice& note;
    juce::AudioParameterChoice& subdivision;
    NumberParameter& time;
    NumberParameter& pan;
    NumberParameter& feedback;
};

/** Olva's thirteen parameters. Made into a layout, which hands them on to the processor's tree in
    the order the host sees them; the references stay valid as long as that processor lives. */
struct OlvaParameters
{
    explicit OlvaParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout);

    static constexpr int count = 13;

    juce::AudioParameterChoice& mode;
    juce::AudioParameterBool& sync;
    NumberParameter& dryWet;
    TapParameters tap1, tap2;

private:
    OlvaParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, ParametersBeingMade&& made);
};
}
