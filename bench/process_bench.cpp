// processBlock at 48 kHz in blocks of 512 frames, per routing, and along a fading tail.
// Prints the time per stereo frame and the real-time factor (seconds of audio per second).

#include "processor/OlvaAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void setParam (OlvaAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void processRouting (benchmark::State& state, float mode, float subdiv1, float subdiv2)
{
    OlvaAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    setParam (processor, "mode", mode);
    setParam (processor, "subdiv1", subdiv1);
    setParam (processor, "subdiv2", subdiv2);

    juce::AudioBuffer<float> input (2, blockSize), buffer (2, blockSize);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (channel, i, noise (random));

    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto frames = (double) state.iterations() * blockSize;
    // Printed as time per stereo frame, and as seconds of audio processed per second of CPU.
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}
}

namespace
{
float peakOf (const juce::AudioBuffer<float>& buffer)
{
    return juce::jmax (buffer.getMagnitude (0, 0, buffer.getNumSamples()),
                       buffer.getMagnitude (1, 0, buffer.getNumSamples()));
}

/** Silence after two seconds of noise (longer than either delay, so both lines are full), with
    both feedbacks at 99 %, measured once the repeats have faded to `quietest` (the loudest
    sample of a block at or below it). If values below the smallest normal float reached the
    loop they would slow every multiply in it; the time per frame must stay the same at every
    stage. "peak" is the loudest output when timing starts. */
void fadingTail (benchmark::State& state, float quietest)
{
    OlvaAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    setParam (processor, "fb1", 99.0f);
    setParam (processor, "fb2", 99.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    for (int block = 0; block < 2 * (int) sampleRate / blockSize; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, noise (random));

        processor.processBlock (buffer, midi);
    }

    // At most four hours of tail: 99 % per repeat reaches silence well before that.
    for (int block = 0; block < 4 * 3600 * (int) sampleRate / blockSize && peakOf (buffer) > quietest; ++block)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
    }

    state.counters["peak"] = peakOf (buffer);

    for (auto _ : state)
    {
        buffer.clear();
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto frames = (double) state.iterations() * blockSize;
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}

BENCHMARK_CAPTURE (processRouting, Dual, 1.0f, 2.0f, 0.0f);
BENCHMARK_CAPTURE (processRouting, PingPong, 0.0f, 2.0f, 0.0f);
BENCHMARK_CAPTURE (processRouting, BothTapsOff, 0.0f, 3.0f, 3.0f);

// A fixed number of blocks (about 3.5 minutes of audio) so that the tail stays near its stage.
BENCHMARK_CAPTURE (fadingTail, Loud, 1.0e9f)->Iterations (20000);
// clang-format off (the benchmark's name is not an expression)
BENCHMARK_CAPTURE (fadingTail, Quiet_1e - 20, 1.0e-20f)->Iterations (20000);
// clang-format on
BENCHMARK_CAPTURE (fadingTail, SmallestNormal, std::numeric_limits<float>::min())->Iterations (20000);
BENCHMARK_CAPTURE (fadingTail, Silent, 0.0f)->Iterations (20000);

BENCHMARK_MAIN();
