#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The one table of Olva's parameters: IDs, choice lists, note lengths and
    subdivision factors. Everything else refers to these. */
namespace olva
{
namespace ParamID
{
    // clang-format off
    inline constexpr const char* mode    = "mode";
    inline constexpr const char* sync    = "sync";
    inline constexpr const char* time1   = "time1";
    inline constexpr const char* time2   = "time2";
    inline constexpr const char* dryWet  = "drywet";
    inline constexpr const char* note1   = "note1";
    inline constexpr const char* subdiv1 = "subdiv1";
    inline constexpr const char* pan1    = "pan1";
    inline constexpr const char* fb1     = "fb1";
    inline constexpr const char* note2   = "note2";
    inline constexpr const char* subdiv2 = "subdiv2";
    inline constexpr const char* pan2    = "pan2";
    inline constexpr const char* fb2     = "fb2";
    // clang-format on
}

/** The routing choices, in index order. Index 1 is "Dual"; every other value routes "Ping-Pong". */
inline constexpr std::array<const char*, 2> modeNames { "Ping-Pong", "Dual" };
inline constexpr int dualMode = 1;

struct NoteLength
{
    const char* name;
    double beats;   // a beat is a quarter note
};

/** The note choices, from a whole note down to a thirty-second note. */
// clang-format off
inline constexpr std::array<NoteLength, 6> noteLengthBeats { {
    { "1",    4.0 },
    { "1/2",  2.0 },
    { "1/4",  1.0 },
    { "1/8",  0.5 },
    { "1/16", 0.25 },
    { "1/32", 0.125 },
} };
// clang-format on

struct Subdivision
{
    const char* name;
    double factor;
};

/** The subdivision choices. Only the first three scale a time: the tap is off
    when its subdivision is "None", so that entry's factor is never used. */
// clang-format off
inline constexpr std::array<Subdivision, 4> subdivisionFactors { {
    { "Straight", 1.0 },
    { "Dot",      1.5 },
    { "Triplet",  2.0 / 3.0 },
    { "None",     0.0 },
} };
// clang-format on
inline constexpr int subdivisionNone = 3;

/** Delay lines hold this much, and no tap is longer. */
inline constexpr double maxDelaySeconds = 12.0;
inline constexpr double minDelaySeconds = 0.001;

/** The choice lists as the parameters and the editor's boxes both take them. */
juce::StringArray modeChoices();
juce::StringArray noteChoices();
juce::StringArray subdivisionChoices();
}
