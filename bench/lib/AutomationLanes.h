// How a host automates Olva: the lanes the benchmarks count and the click tests listen to, and a
// parameter set in its own units as host automation sets it. The tests include it from here.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace olva::automation
{
/** Sets a parameter to a value in the units Olva's parameter `ours` holds (a choice by its index),
    as host automation does: `target` is that parameter, or the same parameter as a host sees it. */
inline void setPlainValue (juce::AudioProcessorParameter& target, const juce::RangedAudioParameter& ours, float plainValue)
{
    target.setValueNotifyingHost (ours.convertTo0to1 (plainValue));
}

inline void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    setPlainValue (parameter, parameter, plainValue);
}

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
