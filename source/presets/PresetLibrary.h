#pragma once

#include <juce_core/juce_core.h>

/** The preset folder, "olva presets" in the user's documents folder, made when it is missing. */
juce::File getPresetFolder();
