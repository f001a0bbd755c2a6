#pragma once

#include "engine/ChangeSmoother.h"
#include "engine/DelayBuffer.h"
#include "engine/DelayRouting.h"
#include "AppTempo.h"
#include "Parameters.h"
#include "PresetService.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>

namespace olva
{
/** Olva's stereo delay: two taps, each with its own time, feedback and pan,
    routed "Dual" or "Ping-Pong" and mixed with the dry signal. */
class OlvaAudioProcessor : public juce::AudioProcessor
{
public:
    OlvaAudioProcessor();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    /** Restores a state block as setStateInformation does, and says whether it held Olva's
        parameter tree: false for a block that holds another document (whose preset path is still
        taken) and for bytes that are no state block. */
    bool restoreState (const void* data, int sizeInBytes);

private:
    // The parameters are made into a layout before the tree takes them.
    explicit OlvaAudioProcessor (juce::AudioProcessorValueTreeState::ParameterLayout layout);

public:
    /** Each parameter by its type, for the editor and the audio path. */
    const OlvaParameters parameters;

    juce::AudioProcessorValueTreeState apvts;

    /** The tempo in whole BPM (30 .. 300), stored by the audio thread, 120 until a tempo arrives. */
    std::atomic<int> hostBpm { 120 };

    /** A tempo from outside (a play head, a tempo event, olva-render's --bpm) as the whole BPM that
        hostBpm holds: limited to slowestBpm .. fastestBpm first, then rounded half to even, so
        that no tempo is too large to round. A NaN or an infinity is no tempo. */
    static std::optional<int> wholeBpm (double bpm) noexcept;

    /** Loads and saves its presets, and knows the current one. */
    PresetService presets { { [this] (juce::MemoryBlock& block) { getStateInformation (block); },
                              [this] (const void* data, int size) { return restoreStateForPreset (data, size); } } };

    /** The app's tempo, which the processor then follows as its play head; the plug-ins have none
        and follow their hosts. Set once, before audio runs. */
    void useAppTempo (std::unique_ptr<AppTempo> tempo);
    AppTempo* getAppTempo() const noexcept { return appTempo.get(); }

private:
    /** What a block's values are worked out from: each parameter's value and the tempo, read
    from the typed parameters (each value a lock-free read). Every field is 4 bytes, so the
    snapshot has no padding and compares as bytes. */
    struct ParameterSnapshot
    {
        struct Tap
        {
            int note, subdivision;
            float time, pan, feedback;
        };

        int mode, sync;
        float dryWet;
        Tap tap1, tap2;
        int bpm;

        /** True when every field holds the same bits (so a NaN equals itself). */
        bool sameAs (const ParameterSnapshot& other) const noexcept { return std::memcmp (this, &other, sizeof (*this)) == 0; }
    };

    /** Reads each value once: it runs once per block. */
    ParameterSnapshot readParameters (int bpm) const noexcept;

    /** A preset's state restored: as a host's, and the host told that the values changed. */
    bool restoreStateForPreset (const void* data, int sizeInBytes);

    void updateHostTempo (juce::MidiBuffer& midi);
    BlockCoefficients workOutCoefficients (const ParameterSnapshot& plain) const noexcept;

    // The values of the last block and what they were worked out from: most blocks repeat them,
    // and working them out (the tap times, the pan gains' sines and cosines) costs more than a
    // small block's audio. Only the audio thread uses these, and prepareToPlay() forgets them.
    ParameterSnapshot lastSnapshot {};
    BlockCoefficients lastCoefficients;
    bool lastCoefficientsKnown = false;

    // Carries the sound from the last values to new ones without a click; a fresh start (the
    // first block after prepareToPlay) has nothing to move from.
    ChangeSmoother smoother;

    std::unique_ptr<AppTempo> appTempo;

    DelayBuffer delayL1, delayR1, delayL2, delayR2;
    const DelayLines lines { delayL1, delayR1, delayL2, delayR2 };
    double currentSampleRate = 44100.0;

    friend struct ProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvaAudioProcessor)
};
}
