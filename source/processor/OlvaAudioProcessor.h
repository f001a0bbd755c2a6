#pragma once

#include "DelayBuffer.h"
#include "LockedString.h"
#include "Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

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

    bool acceptsMidi() const override   { return false; }
    bool producesMidi() const override  { return false; }
    bool isMidiEffect() const override  { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override     { return true; }

    int getNumPrograms() override                                   { return 1; }
    int getCurrentProgram() override                                { return 0; }
    void setCurrentProgram (int) override                           {}
    const juce::String getProgramName (int) override                { return {}; }
    void changeProgramName (int, const juce::String&) override      {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState apvts;

    /** The tempo in whole BPM (30 .. 300), stored by the audio thread, 120 until a tempo arrives. */
    std::atomic<int> hostBpm { 120 };

    /** The full path of the current preset file, or empty. The editor uses it on the message
        thread, and a host may restore the state on another thread. */
    LockedString currentPresetFile;

private:
    /** Each parameter's value holder in the tree, found by its ID once, when the processor is
        built: finding it by name costs more than a small block's audio. */
    struct ParameterValues
    {
        explicit ParameterValues (const juce::AudioProcessorValueTreeState& tree);

        const std::atomic<float> &mode, &sync, &time1, &time2, &dryWet, &note1, &subdiv1, &pan1, &fb1,
                                 &note2, &subdiv2, &pan2, &fb2;
    };

    void updateHostTempo (juce::MidiBuffer& midi);
    static float getParameterValue (const std::atomic<float>& value) noexcept   { return value.load (std::memory_order_relaxed); }

    const ParameterValues parameters { apvts };

    DelayBuffer delayL1, delayR1, delayL2, delayR2;
    double currentSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvaAudioProcessor)
};
