// The routings' loops on SSE2 and on AVX2 give the same output to the bit, so a render is the same
// file on every machine: each case runs a few seconds of noise through two identical sets of lines,
// one on each, and compares every sample and every line.

#include "engine/DelayRouting.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace olva;

namespace
{
/** Four lines and the audio that goes through them, run on one instruction set. */
struct LoopRun
{
    explicit LoopRun (Instructions i) : instructions (i)
    {
        for (auto& line : lines)
            line.prepare (48000.0, 2.0);
    }

    Instructions instructions;
    std::array<DelayBuffer, 4> lines;
    DelayLines all { lines[0], lines[1], lines[2], lines[3] };
    std::vector<float> left, right;
};

/** A routing with its delays (in samples) and what moves. */
struct Case
{
    const char* name;
    bool dual, tap1On, tap2On;
    double delay1, delay2;
    bool moving, crossFading;
};

// Delays of a group's width and less (where no group may run), fractional ones, and long ones that
// wrap inside a block; taps on and off; still blocks, ramps and cross-fades.
constexpr Case cases[] {
    { "Ping-Pong, both taps", false, true, true, 14400.3, 21600.7, false, false },
    { "Dual, both taps", true, true, true, 14400.3, 21600.7, false, false },
    { "Ping-Pong, tap 1", false, true, false, 333.25, 1.0, false, false },
    { "Dual, tap 2", true, false, true, 1.0, 95999.5, false, false },
    { "both taps off", false, false, false, 100.0, 200.0, false, false },
    { "Ping-Pong, delays shorter than eight", false, true, true, 5.5, 7.0, false, false },
    { "Dual, delays shorter than four", true, true, true, 1.0, 3.75, false, false },
    { "Ping-Pong, ramps", false, true, true, 480.5, 9.0, true, false },
    { "Dual, ramps", true, true, true, 17.0, 4801.0, true, false },
    { "Ping-Pong, cross-fading", false, true, true, 6.0, 12000.0, true, true },
    { "Dual, cross-fading", true, true, false, 2.5, 300.0, true, true },
};

void runBlocks (LoopRun& run, const Case& c, const std::vector<int>& blockLengths, float nonFiniteAt)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    int done = 0;

    for (int b = 0; b < 200; ++b)
    {
        const auto n = blockLengths[(size_t) b % blockLengths.size()];
        run.left.resize ((size_t) n);
        run.right.resize ((size_t) n);

        for (int i = 0; i < n; ++i)
        {
            run.left[(size_t) i] = noise (random);
            run.right[(size_t) i] = (done + i) == (int) nonFiniteAt ? std::numeric_limits<float>::quiet_NaN() : noise (random);
        }

        if (c.moving)
        {
            MovingCoefficients v;
            v.dual = c.dual;
            v.crossFading = c.crossFading;
            v.tap1 = { c.tap1On, c.delay1, c.delay1 * 1.5, { 0.25f, 0.01f }, { c.crossFading ? 0.9f : 0.0f, -0.004f } };
            v.tap2 = { c.tap2On, c.delay2, c.crossFading ? 40.25 : c.delay2, { 1.0f, -0.003f }, { c.crossFading ? 1.0f : 0.0f, -0.007f } };
            v.wet = { 0.3f, 0.002f };
            v.feedback1 = { 0.7f, -0.001f };
            v.feedback2 = { 0.45f, 0.0013f };
            v.gain1Left = { 0.9f, -0.0031f };
            v.gain1Right = { 0.1f, 0.0029f };
            v.gain2Left = { 0.33f, 0.0f };
            v.gain2Right = { 0.66f, 0.0017f };
            processMovingFrames (run.instructions, v, run.all, run.left.data(), run.right.data(), n);
        }
        else
        {
            BlockCoefficients v;
            v.dual = c.dual;
            v.tap1On = c.tap1On;
            v.tap2On = c.tap2On;
            v.delay1 = c.delay1;
            v.delay2 = c.delay2;
            v.wet = 0.37f;
            v.dry = 1.0f - v.wet;
            v.feedback1 = 0.93f;
            v.feedback2 = 0.61f;
            v.gain1Left = 0.8f;
            v.gain1Right = 0.6f;
            v.gain2Left = 0.28f;
            v.gain2Right = 0.96f;
            processDelayBlock (run.instructions, v, run.all, run.left.data(), run.right.data(), n);
        }

        done += n;
    }
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

/** What the lines hold decides every later block: each line read at every delay, and where it writes. */
bool sameLines (const LoopRun& a, const LoopRun& b)
{
    for (size_t l = 0; l < a.lines.size(); ++l)
    {
        if (a.lines[l].getWriteIndex() != b.lines[l].getWriteIndex())
            return false;

        for (double d = 1.0; d <= a.lines[l].getSize() - 2.0; d += 1.0)
            if (std::bit_cast<uint32_t> (a.lines[l].read (d)) != std::bit_cast<uint32_t> (b.lines[l].read (d)))
                return false;
    }

    return true;
}
}

TEST (RoutingInstructions, Avx2AndSse2GiveTheSameBits)
{
    if (! canRun (Instructions::avx2))
        GTEST_SKIP() << "this CPU has no AVX2";

    // Lengths that fall on a group of eight, between groups of eight and four, and in single frames.
    const std::vector<std::vector<int>> lengths { { 512 }, { 16 }, { 1, 3, 4, 7, 8, 9, 13, 31, 333 } };

    for (const auto& c : cases)
        for (const auto& blockLengths : lengths)
            for (const auto nonFiniteAt : { -1.0f, 5000.0f })
            {
                LoopRun sse2 (Instructions::sse2), avx2 (Instructions::avx2);
                runBlocks (sse2, c, blockLengths, nonFiniteAt);
                runBlocks (avx2, c, blockLengths, nonFiniteAt);

                const auto context = ::testing::Message() << c.name << ", blocks of " << blockLengths.front() << (nonFiniteAt >= 0 ? ", a NaN in" : "");
                EXPECT_TRUE (sameBits (sse2.left, avx2.left) && sameBits (sse2.right, avx2.right)) << context;

                EXPECT_TRUE (sameLines (sse2, avx2)) << context;
            }
}

TEST (RoutingInstructions, TheEnvironmentCanAskForSse2)
{
    // The choice is made as the program starts; ctest runs this test once more with OLVA_SIMD=sse2.
    const auto* asked = std::getenv ("OLVA_SIMD");

    if (asked != nullptr && std::string (asked) == "sse2")
        EXPECT_EQ (chosenInstructions(), Instructions::sse2);
    else
        EXPECT_EQ (chosenInstructions(), canRun (Instructions::avx2) ? Instructions::avx2 : Instructions::sse2);
}
