#pragma once

#include "engine/NoteValues.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

/** The one table of Olva's parameters: IDs and choice lists (the note lengths and subdivision
    factors are the engine's, in NoteValues.h). Everything else refers to these. */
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

/** The choice lists as the parameters and the editor's boxes both take them. */
juce::StringArray modeChoices();
juce::StringArray noteChoices();
juce::StringArray subdivisionChoices();
}
