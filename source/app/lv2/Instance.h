// What a host holds of one instance of Olva's LV2 plug-in: JUCE 7.0.5's own instance, wrapped so
// that the files of this folder can mend what hosts meet in that version's LV2 wrapper without
// copying it. JUCE's lv2_descriptor and lv2ui_descriptor are renamed juceLv2Descriptor and
// juceLv2UiDescriptor for the LV2 plug-in only (see source/app/OlvaPlugin.cmake); ours, in
// Plugin.cpp and EditorLink.cpp, hand JUCE's instance to JUCE's functions.

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

extern "C" const LV2_Descriptor* juceLv2Descriptor (uint32_t index);

namespace olva::lv2
{
/** JUCE's plug-in descriptor, whose functions take JUCE's instance. */
const LV2_Descriptor& juceDescriptor();

// JUCE numbers the ports as dsp.ttl lists them: the audio inputs, the audio outputs, then the
// control input and output sequences.
constexpr uint32_t numAudioPorts = 4;
constexpr uint32_t controlInPort = 4;
constexpr uint32_t controlOutPort = 5;
constexpr uint32_t firstParameterPort = 9;   // after the latency, free-wheeling and enabled ports

/** Where the host's control sequences go while a run is split: room for far more than a block's
    parameter changes and time positions (dsp.ttl asks hosts for 9128 bytes). */
constexpr size_t pieceSequenceBytes = 65536;

/** What the host holds of one instance. */
struct Instance
{
    LV2_Handle juce = nullptr;
    juce::AudioProcessor* processor = nullptr;
    uint32_t longestRun = 0;   // the block length JUCE's instance was made for
    LV2_URID sequenceType = 0;

    // The host's buffers, as connected last.
    std::array<float*, numAudioPorts> audio {};
    const LV2_Atom_Sequence* controlIn = nullptr;
    LV2_Atom_Sequence* controlOut = nullptr;

    // The parameters, their control ports as connected last, and the value each port had when it
    // last moved its parameter (written by run(), read by a state save that may run beside it).
    std::vector<juce::RangedAudioParameter*> parameters;
    std::vector<const float*> parameterPorts;
    std::unique_ptr<std::atomic<float>[]> portValuesHeard;
    LV2_URID_Map map {};

    // Sequences for one piece of a split run (64-bit words, as atoms are aligned).
    std::vector<uint64_t> pieceIn = std::vector<uint64_t> (pieceSequenceBytes / sizeof (uint64_t));
    std::vector<uint64_t> pieceOut = std::vector<uint64_t> (pieceSequenceBytes / sizeof (uint64_t));
};

Instance& instanceOf (LV2_Handle handle);

/** The processor's parameters, when each is a ranged one with plain values (all of Olva's are);
    else none, and no parameter gets a port. */
std::vector<juce::RangedAudioParameter*> rangedParametersOf (juce::AudioProcessor& processor);

float plainValueOf (const juce::RangedAudioParameter& parameter);
}
