// The delay engine alone, at 48 kHz in blocks of 512 frames: each routing with its values held
// still, the frames of an automation lane (the pan gains moving in every block), and a fading
// tail. Prints the time per stereo frame and the real-time factor (seconds of audio per second).

#include "engine/ChangeSmoother.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace olva;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The four lines of a prepared processor, and a block of stereo audio. */
struct Engine
{
    DelayBuffer left1, right1, left2, right2;
    DelayLines lines { left1, right1, left2, right2 };
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);

    Engine()
    {
        for (auto* line : { &left1, &right1, &left2, &right2 })
            line->prepare (sampleRate, 12.0);
    }

    void fillWithNoise (std::mt19937& random, float level)
    {
        std::uniform_real_distribution<float> noise (-level, level);
        std::generate (left.begin(), left.end(), [&] { return noise (random); });
        std::generate (right.begin(), right.end(), [&] { return noise (random); });
    }

    float peak() const
    {
        float loudest = 0.0f;

        for (const auto* channel : { &left, &right })
            for (auto sample : *channel)
                loudest = std::max (loudest, std::abs (sample));

        return loudest;
    }
};

/** The values the processor works out from its defaults (tap 1 "1/8" "Triplet", tap 2 "1/4",
    at 120 BPM), in the routing given. */
BlockCoefficients defaults (bool dual, bool tapsOn)
{
    BlockCoefficients v;
    v.dual = dual;
    v.tap1On = v.tap2On = tapsOn;
    v.delay1 = 8000.0;
    v.delay2 = 24000.0;
    return v;
}

void setCounters (benchmark::State& state)
{
    const auto frames = (double) state.iterations() * blockSize;
    // Printed as time per stereo frame, and as seconds of audio processed per second of CPU.
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter (frames / sampleRate, benchmark::Counter::kIsRate);
}

void still (benchmark::State& state, bool dual, bool tapsOn)
{
    Engine engine;
    std::mt19937 random (1);
    engine.fillWithNoise (random, 0.5f);
    const auto input = engine.left;
    const auto values = defaults (dual, tapsOn);

    for (auto _ : state)
    {
        engine.left = engine.right = input;
        processDelayBlock (values, engine.lines, engine.left.data(), engine.right.data(), blockSize);
        benchmark::DoNotOptimize (engine.left.data());
    }

    setCounters (state);
}

/** "Ping-Pong" with Pan 1 drawn along an automation lane: a new value every block, so the gains
    ramp in every frame. */
void panLane (benchmark::State& state)
{
    Engine engine;
    std::mt19937 random (1);
    engine.fillWithNoise (random, 0.5f);
    const auto input = engine.left;
    auto values = defaults (false, true);
    ChangeSmoother smoother;
    smoother.startAt (values, sampleRate);
    int block = 0;

    for (auto _ : state)
    {
        const auto theta = (float) (block++ % 200) * 0.0078539816f;   // a quarter turn in 200 blocks
        values.gain1Left = std::cos (theta);
        values.gain1Right = std::sin (theta);
        smoother.moveTowards (values);

        engine.left = engine.right = input;
        const auto moved = smoother.process (engine.lines, engine.left.data(), engine.right.data(), blockSize);
        processDelayBlock (values, engine.lines, engine.left.data() + moved, engine.right.data() + moved, blockSize - moved);
        benchmark::DoNotOptimize (engine.left.data());
    }

    setCounters (state);
}

/** Silence after two seconds of noise (longer than either delay, so both lines are full), with
    both feedbacks at 99 %, measured once the repeats have faded to `quietest` (the loudest
    sample of a block at or below it), with values below the smallest normal float flushed to
    zero as the processor's denormal guard has them. If such values reached the loop they would
    slow every multiply in it; the time per frame must stay the same at every stage. "peak" is
    the loudest output when timing starts. */
void fadingTail (benchmark::State& state, float quietest)
{
#if defined(__SSE__)
    const auto savedState = _mm_getcsr();
    _mm_setcsr (savedState | 0x8040);
#endif

    Engine engine;
    auto values = defaults (false, true);
    values.feedback1 = values.feedback2 = 0.99f;
    std::mt19937 random (1);

    const auto run = [&] { processDelayBlock (values, engine.lines, engine.left.data(), engine.right.data(), blockSize); };

    for (int block = 0; block < 2 * (int) sampleRate / blockSize; ++block)
    {
        engine.fillWithNoise (random, 1.0f);
        run();
    }

    // At most four hours of tail: 99 % per repeat reaches silence well before that.
    for (int block = 0; block < 4 * 3600 * (int) sampleRate / blockSize && engine.peak() > quietest; ++block)
    {
        engine.fillWithNoise (random, 0.0f);
        run();
    }

    state.counters["peak"] = engine.peak();

    for (auto _ : state)
    {
        std::fill (engine.left.begin(), engine.left.end(), 0.0f);
        std::fill (engine.right.begin(), engine.right.end(), 0.0f);
        run();
        benchmark::DoNotOptimize (engine.left.data());
    }

    const auto frames = (double) state.iterations() * blockSize;
    state.counters["per_frame"] = benchmark::Counter (frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

#if defined(__SSE__)
    _mm_setcsr (savedState);
#endif
}
}

BENCHMARK_CAPTURE (still, Dual, true, true);
BENCHMARK_CAPTURE (still, PingPong, false, true);
BENCHMARK_CAPTURE (still, BothTapsOff, false, false);
BENCHMARK (panLane);

// A fixed number of blocks (about 3.5 minutes of audio) so that the tail stays near its stage.
BENCHMARK_CAPTURE (fadingTail, Loud, 1.0e9f)->Iterations (20000);
// clang-format off (the benchmark's name is not an expression)
BENCHMARK_CAPTURE (fadingTail, Quiet_1e - 20, 1.0e-20f)->Iterations (20000);
// clang-format on
BENCHMARK_CAPTURE (fadingTail, SmallestNormal, std::numeric_limits<float>::min())->Iterations (20000);
BENCHMARK_CAPTURE (fadingTail, Silent, 0.0f)->Iterations (20000);

BENCHMARK_MAIN();
