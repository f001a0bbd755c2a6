// What a host holds of one instance of Olva's LV2 plug-in: JUCE 7.0.5's own instance, wrapped so
// that the files of this folder can mend what hosts meet in that version's LV2 wrapper without
// copying it. JUCE's lv2_descriptor and lv2ui_descriptor are renamed juceLv2Descriptor and
// juceLv2UiDescriptor for the LV2 plug-in only (see source/app/OlvaPlugin.cmake); ours, in
// Plugin.cpp and EditorLink.cpp, hand JUCE's instance to JUCE's functions.

#pragma once

#include "processor/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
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
constexpr uint32_t latencyPort = 6;
constexpr uint32_t freeWheelingPort = 7;
constexpr uint32_t enabledPort = 8;
constexpr uint32_t firstParameterPort = 9;

/** Where the host's control sequences go while a run is split: room for far more than a block's
    parameter changes and time positions (dsp.ttl asks hosts for 9128 bytes). */
constexpr size_t pieceSequenceBytes = 65536;

/** The room JUCE is given for its output sequence when the host connected none: what its
    dsp.ttl asks of hosts (9128 bytes) and more. */
constexpr size_t ownOutputBytes = 16384;

/** A URID map of an instance's own, for hosts that give none. JUCE and the state map their URIs
    when the instance is made and saved, never in run(), so the lock never meets the audio thread. */
class OwnUridMap
{
public:
    OwnUridMap() = default;
    OwnUridMap (const OwnUridMap&) = delete;
    OwnUridMap& operator= (const OwnUridMap&) = delete;

    const LV2_URID_Map map { this, mapUri };

private:
    static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri);

    std::mutex lock;
    std::vector<std::string> uris;
};

/** Hears everything JUCE's wrapper hears from the processor (parameter changes, gestures, other
    changes), which it then has news of for the host. Added to the processor before the wrapper's
    own listeners, so it is told last: once it has heard, the wrapper has too. */
class WrapperNews final : public juce::AudioProcessorListener
{
public:
    /** True once after anything the wrapper may have to tell the host; true before the first run. */
    bool take() noexcept { return news.exchange (false, std::memory_order_acq_rel); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { heard(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { heard(); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { heard(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { heard(); }

    void heard() noexcept { news.store (true, std::memory_order_release); }

    std::atomic<bool> news { true };
};

/** What the host holds of one instance. */
struct Instance
{
    OwnUridMap ownMap;   // JUCE's instance keeps its map: cleanup() destroys that instance before this one
    WrapperNews news;    // the processor's listener: JUCE's instance, and with it the processor, goes first

    LV2_Handle juce = nullptr;
    juce::AudioProcessor* processor = nullptr;
    uint32_t longestRun = 0;   // the block length JUCE's instance was made for
    LV2_URID sequenceType = 0;

    // The host's buffers, as connected last.
    std::array<float*, numAudioPorts> audio {};
    const LV2_Atom_Sequence* controlIn = nullptr;
    LV2_Atom_Sequence* controlOut = nullptr;
    float* latency = nullptr;
    const float* freeWheeling = nullptr;
    const float* enabled = nullptr;

    // A quiet run's audio, the host's outputs, and its MIDI: none in, none out (QuietRun.h).
    juce::AudioBuffer<float> quietAudio;
    juce::MidiBuffer quietMidi;

    // The parameters (all of the processor's, as many as the ports, or none), their control ports
    // as connected last (never null: portOrNothing), and the value each port had when it last
    // moved its parameter (written by run(), read by a state save that may run beside it). As
    // many ports as Olva has parameters, a number known where they are followed.
    static constexpr size_t numParameterPorts = (size_t) OlvaParameters::count;
    std::vector<juce::RangedAudioParameter*> parameters;
    std::array<const NumberParameter*, numParameterPorts> numberParameters {};   // or null: not a number
    std::array<const float*, numParameterPorts> parameterPorts {};
    std::array<std::atomic<float>, numParameterPorts> portValuesHeard {};

    // The parameters a port moved whose listeners have not heard of it yet, and what tells them
    // on the message thread (ParameterPorts.h).
    std::array<std::atomic<bool>, numParameterPorts> unannounced {};
    std::atomic<bool> anyUnannounced { false };
    std::unique_ptr<juce::Timer> announcer;
    LV2_URID_Map map {};

    // Control sequences of the instance's own, which JUCE is given wherever the host connected
    // none: hosts that know only audio and control ports (PipeWire's filter-chain, GStreamer)
    // never connect these optional ports, and JUCE's run() writes its output sequence unasked.
    std::array<uint64_t, 2> emptyIn {};
    std::vector<uint64_t> scratchOut = std::vector<uint64_t> (ownOutputBytes / sizeof (uint64_t));

    // Sequences for one piece of a split run (64-bit words, as atoms are aligned).
    std::vector<uint64_t> pieceIn = std::vector<uint64_t> (pieceSequenceBytes / sizeof (uint64_t));
    std::vector<uint64_t> pieceOut = std::vector<uint64_t> (pieceSequenceBytes / sizeof (uint64_t));
};

Instance& instanceOf (LV2_Handle handle);

/** Makes the instance's own control sequences (an empty input, an empty output) for sequences
    of this type. */
void makeOwnSequences (Instance& instance, LV2_URID sequenceType) noexcept;

/** Connects JUCE's control sequences to the host's, or to the instance's own where the host
    connected none. */
void connectControlSequences (Instance& instance) noexcept;

/** Empties the instance's own output sequence for the next run, as a host empties its own. */
void emptyOwnOutput (Instance& instance) noexcept;

/** The processor's parameters, when each is a ranged one with plain values (all of Olva's are);
    else none, and no parameter gets a port. */
std::vector<juce::RangedAudioParameter*> rangedParametersOf (juce::AudioProcessor& processor);

float plainValueOf (const juce::RangedAudioParameter& parameter);
}
