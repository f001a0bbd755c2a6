#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace olva::test
{
/** Olva's VST3 plug-in as a host sees it, with the same commands on Linux and, cross-built, on
    Windows under wine, so that the two builds can be compared line for line and sample for sample:

        scan [FOLDER]                 what a scan finds (by default where hosts look): name, buses,
                                      the parameters with their defaults
        render BUNDLE OUT_FOLDER      the test renders, each as raw little-endian floats (left, then
                                      right), and the state after each case's settings, which a
                                      fresh instance must restore to the same values
        restore BUNDLE STATE_FILE     the parameter values that a saved state gives
        editor BUNDLE SECONDS         the editor in a window for a while, then closed

    ARGV[0] is the command. Prints what it found and returns 0, or says what failed and returns
    non-zero. */
int runHostCheck (int argc, char* argv[]);

/** The hosted plug-in's parameter of the given name, or none. */
juce::AudioProcessorParameter* parameterNamed (juce::AudioProcessor& plugin, const juce::String& name);
}
