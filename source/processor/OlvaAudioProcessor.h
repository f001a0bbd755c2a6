#pragma once

#include "engine/ChangeSmoother.h"
#include "engine/DelayBuffer.h"
#include "engine/DelayRouting.h"
#include "LockedString.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstring>

/** Olva's stereo delay: two taps, each with its own time, feedback and pan,
    routed "Dual" or "Ping-Pong" and mixed with the dry signal. */
class OlvaAudioProcessor : public juce::AudioProcessor
{
public:
    OlvaAudioProcessor();

    /** The thirteen parameters, in the order the host sees them. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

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

    juce::AudioProcessorValueTreeState apvts;

    /** The tempo in whole BPM (30 .. 300), stored by the audio thread, 120 until a tempo arrives. */
    std::atomic<int> hostBpm { 120 };

    /** The full path of the current preset file, or empty. The editor uses it on the message
        thread, and a host may restore the state on another thread. */
    LockedString currentPresetFile;

private:
    /** What a block's values are worked out from: the plain value of each parameter and the tempo. */
    struct ParameterSnapshot
    {
        float mode, sync, time1, time2, dryWet, note1, subdiv1, pan1, fb1, note2, subdiv2, pan2, fb2;
        int bpm;

        /** True when every field holds the same bits (so a NaN equals itself). */
        bool sameAs (const ParameterSnapshot& other) const noexcept { return std::memcmp (this, &other, sizeof (*this)) == 0; }
    };

    /** Each parameter's value holder in the tree, found by its ID once, when the processor is
        built: finding it by name costs more than a small block's audio. */
    struct ParameterHolders
    {
        explicit ParameterHolders (const juce::AudioProcessorValueTreeState& tree);

        /** Reads each value once. */
        ParameterSnapshot read (int bpm) const noexcept
        {
            return { getParameterValue (mode), getParameterValue (sync), getParameterValue (time1), getParameterValue (time2),
                     getParameterValue (dryWet), getParameterValue (note1), getParameterValue (subdiv1), getParameterValue (pan1),
                     getParameterValue (fb1), getParameterValue (note2), getParameterValue (subdiv2), getParameterValue (pan2),
                     getParameterValue (fb2), bpm };
        }

        using Value = const std::atomic<float>&;
        Value mode, sync, time1, time2, dryWet, note1, subdiv1, pan1, fb1, note2, subdiv2, pan2, fb2;
    };

    void updateHostTempo (juce::MidiBuffer& midi);
    BlockCoefficients workOutCoefficients (const ParameterSnapshot& plain) const noexcept;
    static float getParameterValue (const std::atomic<float>& value) noexcept { return value.load (std::memory_order_relaxed); }

    const ParameterHolders parameters { apvts };

    // The values of the last block and what they were worked out from: most blocks repeat them,
    // and working them out (the tap times, the pan gains' sines and cosines) costs more than a
    // small block's audio. Only the audio thread uses these, and prepareToPlay() forgets them.
    ParameterSnapshot lastSnapshot {};
    BlockCoefficients lastCoefficients;
    bool lastCoefficientsKnown = false;

    // Carries the sound from the last values to new ones without a click; a fresh start (the
    // first block after prepareToPlay) has nothing to move from.
    ChangeSmoother smoother;

    DelayBuffer delayL1, delayR1, delayL2, delayR2;
    const DelayLines lines { delayL1, delayR1, delayL2, delayR2 };
    double currentSampleRate = 44100.0;

    friend struct ProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvaAudioProcessor)
};
