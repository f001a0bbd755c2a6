#pragma once

#include <juce_core/juce_core.h>

namespace olva
{
/** Why a path cannot be read as a file ("no such file", "permission denied", "it is a folder", "it
    is not a regular file ..."), or an empty string when it can. Never blocks: a pipe is not opened. */
juce::String fileProblem (const juce::File& file);
}
