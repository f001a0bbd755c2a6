// A run in which nothing passes through JUCE 7.0.5's LV2 wrapper but the audio. Its run() does the
// same work every call (it copies the audio in and out, walks the input sequence, looks through
// every parameter for one to announce, writes an output sequence), which in a block of 16 frames
// costs as much as the delay itself. Most runs bring no event and take nothing back: no input
// event, no parameter change or other news for the host. Those go straight to the processor,
// exactly as JUCE's run() would have taken them; every other run is JUCE's.

#pragma once

#include "Instance.h"

namespace olva::lv2
{
/** Runs the block straight through the processor when JUCE's run() would do nothing else with
    it, and says whether it did; false leaves the run to JUCE. numFrames is at most the longest
    block JUCE's instance was made for. */
bool runQuietly (Instance& instance, uint32_t numFrames) noexcept;
}
