#pragma once

#include <algorithm>
#include <array>
#include <string_view>

namespace olva::test
{
/** A host's automation lane: a parameter drawn along a straight line, sent as a new value at the
    start of every block, as DAWs send automation. */
struct AutomationLane
{
    const char* name;
    const char* id;
    float from, to;

    /** The value the lane sends with the block that starts at this share (0 to 1) of its run. */
    float valueAt (double share) const noexcept { return (float) (from + (to - from) * share); }
};

/** The lanes the benchmarks and the click tests draw, on "Ping-Pong" at free times of 300 and
    450 ms: one gain of each kind, and a delay time. */
inline constexpr std::array<AutomationLane, 4> automationLanes { {
    { "pan1", "pan1", -100.0f, 100.0f },
    { "drywet", "drywet", 0.0f, 100.0f },
    { "fb1", "fb1", 0.0f, 100.0f },
    { "time1", "time1", 300.0f, 600.0f },
} };

/** The lane of that name, or nullptr. */
inline const AutomationLane* automationLaneNamed (std::string_view name) noexcept
{
    const auto* lane = std::find_if (automationLanes.begin(), automationLanes.end(), [name] (const auto& l) { return name == l.name; });
    return lane != automationLanes.end() ? lane : nullptr;
}

/** The settings the lanes are drawn on. */
inline constexpr std::array<std::pair<const char*, float>, 4> automationLaneSettings { {
    { "mode", 0.0f },   // "Ping-Pong"
    { "sync", 0.0f },
    { "time1", 300.0f },
    { "time2", 450.0f },
} };
}
