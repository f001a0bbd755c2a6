#include "TestHelpers.h"
#include "editor/OlvaAudioProcessorEditor.h"

#include <atomic>
#include <random>
#include <thread>

using namespace olva;

using namespace olva::test;

namespace
{
/** A play head whose tempo another thread may change while the audio thread reads it. */
struct DriftingPlayHead : juce::AudioPlayHead
{
    std::atomic<double> bpm { 120.0 };

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm.load());
        return info;
    }
};
}

// The threads a host uses at once: audio, automation, state from a background thread,
// and the message thread with the editor coming and going.
TEST (Threads, AudioAutomationStateAndEditorAtOnce)
{
    ScopedTemporaryHome home;
    OlvaAudioProcessor processor;
    DriftingPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, automations { 0 }, states { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        juce::Random random (1);

        while (! stop)
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (channel, i, random.nextFloat() - 0.5f);

            playHead.bpm = 60.0 + (blocks % 200);
            processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    std::thread automation ([&] {
        std::mt19937 random (2);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        while (! stop)
        {
            for (auto* parameter : processor.getParameters())
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (unit (random));
                parameter->endChangeGesture();
            }

            // A pause a round, as a host's automation has: on a machine with many cores a thread
            // that never paused kept the message thread's queue from ever running empty.
            ++automations;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread state ([&] {
        while (! stop)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            processor.setStateInformation (block.getData(), (int) block.getSize());
            ++states;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
        pumpMessages (300);   // more than one timer interval
    }

    pumpMessages (50);
    stop = true;
    audio.join();
    automation.join();
    state.join();
    processor.setPlayHead (nullptr);

    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (automations.load(), 10);
    EXPECT_GT (states.load(), 10);
    EXPECT_GE (processor.hostBpm.load(), 60);
    EXPECT_LE (processor.hostBpm.load(), 260);
}
