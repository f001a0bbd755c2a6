#pragma once

#include <array>

/** The note values a tap's time is made of, and the limits of a delay: the one table that the
    delay engine works out times from and the parameters take their choices from. */
namespace olva
{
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

/** The tempo range a synced tap follows, in BPM: a host's tempo outside it is held at its ends. */
inline constexpr int slowestBpm = 30;
inline constexpr int fastestBpm = 300;

}
