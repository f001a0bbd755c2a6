// processBlock at 48 kHz in blocks of 512 frames, per routing.
// Prints the time per stereo frame and the real-time factor (seconds of audio per second).

#include "processor/OlvaAudioProcessor.h"

#include <benchmark/benchmark.h>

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

BENCHMARK_CAPTURE (processRouting, Dual, 1.0f, 2.0f, 0.0f);
BENCHMARK_CAPTURE (processRouting, PingPong, 0.0f, 2.0f, 0.0f);
BENCHMARK_CAPTURE (processRouting, BothTapsOff, 0.0f, 3.0f, 3.0f);

BENCHMARK_MAIN();
