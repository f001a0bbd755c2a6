#pragma once

#include "engine/NoteValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** Olva's parameters, each declared once in Parameters.cpp with its ID, name, range, default and
    unit, and held here by its type. The choice lists are the engine's tables (NoteValues.h) and
    modeNames below; the editor's boxes take their items from the parameters they are attached to. */
namespace olva
{
/** Each parameter's ID, as hosts, sessions, presets and olva-render's --set know it. */
namespace ids
{
    // clang-format off
    inline constexpr const char* mode    = "mode";
    inline constexpr const char* sync    = "sync";
    inline constexpr const char* dryWet  = "drywet";
    inline constexpr const char* note1   = "note1",   * note2   = "note2";
    inline constexpr const char* subdiv1 = "subdiv1", * subdiv2 = "subdiv2";
    inline constexpr const char* time1   = "time1",   * time2   = "time2";
    inline constexpr const char* pan1    = "pan1",    * pan2    = "pan2";
    inline constexpr const char* fb1     = "fb1",     * fb2     = "fb2";
    // clang-format on
}

/** The parameters in the order the host sees them, which its sessions and the LV2 ports' indices
    keep: the times and the mix first, then each tap's other four. A new parameter goes at the end.
    The processor's tree takes them in this order; one made but left out of it still goes, last
    (where the parameters' test finds it), and an ID written here twice does not compile. */
inline constexpr std::array hostOrder { ids::mode, ids::sync, ids::time1, ids::time2, ids::dryWet, ids::note1, ids::subdiv1,
                                        ids::pan1, ids::fb1, ids::note2, ids::subdiv2, ids::pan2, ids::fb2 };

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
        const char* caption;   // "Time", as the window labels it
        const char* unit;      // "ms"
        float start, end;
    };

    NumberParameter (const char* id, const Declaration& declaration, int tap, float defaultValue);

    /** convertTo0to1() of a value that is a number, without a call through the range's
        functions: what a port that moved costs on the audio thread. */
    float normalisedOf (float plain) const noexcept;

    /** What the window shows after a value: " ms". */
    juce::String getSuffix() const { return " " + unit; }

    const juce::String caption, unit;
};

/** A tap's five parameters. Tap 1 and tap 2 are made from the same declaration, each with its own
    number and defaults. */
struct TapParameters
{
    /** The IDs of a tap's parameters. */
    struct Ids
    {
        const char *note, *subdivision, *time, *pan, *feedback;
    };

    /** What differs between the taps. */
    struct Start
    {
        int number;
        Ids ids;
        int note, subdivision;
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

    static constexpr int count = (int) hostOrder.size();

    juce::AudioParameterChoice& mode;
    juce::AudioParameterBool& sync;
    NumberParameter& dryWet;
    TapParameters tap1, tap2;

private:
    OlvaParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, ParametersBeingMade&& made);
};
}
