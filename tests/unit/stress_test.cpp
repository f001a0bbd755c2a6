/*
 * Drives the processor with noise and impulses under harsh settings and checks that no output
 * sample is NaN, infinite or subnormal. The tests cover random block sizes, rates and parameters,
 * long runs at full feedback, and a decay down to exact silence. Processing happens in place, so
 * the buffer gets new input before each call and is checked after it. The generators have fixed
 * seeds, so a failing block can be reproduced.
 */
#include "TestHelpers.h"

#include <cmath>
#include <random>

using namespace olva;

using namespace olva::test;

namespace
{
/** Every sample a listener could get must be a normal number or zero. */
::testing::AssertionResult allClean (const juce::AudioBuffer<float>& buffer)
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = buffer.getSample (channel, i);
            const auto kind = std::fpclassify (v);

            if (kind == FP_NAN || kind == FP_INFINITE || kind == FP_SUBNORMAL)
                return ::testing::AssertionFailure() << "channel " << channel << " sample " << i << " is " << v;
        }

    // A buffer without samples passes too, as the random lengths below may be 0.
    return ::testing::AssertionSuccess();
}

// Values are normalised, so 0 and 1 are the two ends of a parameter's range, and extremesOnly
// picks just between those.
void setRandomParameters (OlvaAudioProcessor& processor, std::mt19937& random, bool extremesOnly)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto value = extremesOnly ? (float) std::uniform_int_distribution<int> (0, 1) (random)
                                        : std::uniform_real_distribution<float> (0.0f, 1.0f) (random);
        parameter->setValueNotifyingHost (value);
    }
}
}

TEST (Stress, RandomBlocksRatesAndAutomationGiveCleanOutput)
{
    std::mt19937 random (2024);
    auto processor = std::make_unique<OlvaAudioProcessor>();
    FixedTempoPlayHead playHead;
    processor->setPlayHead (&playHead);
    juce::AudioBuffer<float> buffer (2, 8192);
    juce::MidiBuffer midi;

    for (auto sampleRate : { 8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (sampleRate);

        for (int cycle = 0; cycle < 2; ++cycle)
        {
            // The same processor is prepared again for each cycle and rate, so state left from the
            // previous run has to cope with the new one.
            processor->prepareToPlay (sampleRate, 8192);

            for (int block = 0; block < 150; ++block)
            {
                const auto numSamples = std::uniform_int_distribution<int> (0, 8192) (random);
                // The last argument keeps the memory allocated for 8192 samples. Old contents are
                // not cleared, so the noise must fill the whole new length.
                buffer.setSize (2, numSamples, false, false, true);

                fillWithNoise (buffer, numSamples, random);

                playHead.bpm = std::uniform_real_distribution<double> (0.0, 1000.0) (random);
                setRandomParameters (*processor, random, block % 3 == 0);
                processor->processBlock (buffer, midi);
                ASSERT_TRUE (allClean (buffer)) << "block " << block;
            }

            processor->releaseResources();
        }
    }

    // The play head is declared after the processor and is destroyed first, so the pointer is
    // withdrawn while it is still valid.
    processor->setPlayHead (nullptr);
}

TEST (Stress, FullFeedbackOnTenMinutesOfFullScaleNoise)
{
    for (auto mode : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (mode);
        auto processor = makePreparedProcessor (48000.0);
        setParam (*processor, "mode", mode);
        setParam (*processor, "fb1", 100.0f);
        setParam (*processor, "fb2", 100.0f);
        setParam (*processor, "drywet", 100.0f);

        std::mt19937 random (5);
        juce::AudioBuffer<float> buffer (2, 4096);
        juce::MidiBuffer midi;
        float loudest = 0.0f;

        // Ten minutes are 28,800,000 samples, or 7032 blocks of 4096 for each mode.
        for (juce::int64 done = 0; done < 10 * 60 * 48000; done += buffer.getNumSamples())
        {
            fillWithNoise (buffer, buffer.getNumSamples(), random);

            processor->processBlock (buffer, midi);
            ASSERT_TRUE (allClean (buffer)) << "at " << done;
            loudest = juce::jmax (loudest, buffer.getMagnitude (0, buffer.getNumSamples()));
        }

        // Nothing limits the level: the repeats pile up, yet stay finite numbers.
        EXPECT_GT (loudest, 1.0f);
    }
}

TEST (Stress, FadingTailNeverLeavesSubnormals)
{
    auto processor = makePreparedProcessor (48000.0);
    // With sync off the times count in milliseconds: 10 ms is 480 samples at 48 kHz, and 11 ms is
    // 528.
    setParam (*processor, "sync", 0.0f);
    setParam (*processor, "time1", 10.0f);
    setParam (*processor, "time2", 11.0f);
    setParam (*processor, "fb1", 50.0f);
    setParam (*processor, "fb2", 50.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    buffer.setSample (0, 1, std::numeric_limits<float>::denorm_min());   // even a subnormal input
    processor->processBlock (buffer, midi);

    // 50 % feedback every 480 samples falls through the subnormal range within about 2 s.
    for (int block = 0; block < 400; ++block)
    {
        // Checking before the next call covers the first block as well, the one with the subnormal
        // input.
        ASSERT_TRUE (allClean (buffer)) << "block " << block;
        buffer.clear();
        processor->processBlock (buffer, midi);
    }

    // The 400 blocks last about 4.3 s. At one halving per 480 samples, 1.0 drops below the
    // smallest normal float after some 126 repeats, about 1.3 s, so exact zero is due by now.
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
}
