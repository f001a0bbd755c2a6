#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** What olva-render checks of an input file before JUCE's readers see it, so that it can say what
    is actually wrong and never renders audio a damaged file does not hold. */
namespace olva::InputCheck
{
struct Header
{
    /** Why the file cannot be rendered, or empty. */
    juce::String error;

    /** For a WAV, AIFF or FLAC file: the whole frames it really holds, which is fewer than its
        header announces when the file was cut short. */
    std::optional<juce::int64> framesPresent;

    /** For a WAV or AIFF file: the frames its header announces. */
    std::optional<juce::int64> framesAnnounced;
};

/** Recognises the file by its first bytes. Reads a WAV file's chunks: the sample format, the
    channels, the rate, and how much of the data chunk is there; an AIFF or AIFF-C file's: how
    much of its sound data is there; decodes a FLAC file once (after any ID3v2 tag) to learn how
    much of it is there. Other formats are left to their readers. */
Header inspect (const juce::File& file);

/** The sample rates the processor runs at. */
bool isUsableSampleRate (double sampleRate);
juce::String sampleRateRange();
}
