// The engine alone, with plain numbers: the frames in which values move run in straight runs
// through the block loop's signal flow, and sound as the same changes stepped frame by frame do.

#include "engine/ChangeSmoother.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

using namespace olva;

namespace
{
constexpr double rate = 8000.0;   // short lines, so they wrap often

/** The changes stepped frame by frame, each value on its own, with the per-sample formulas:
    the plain statement of what the smoother does (a 20 ms linear ramp for each gain, a linear
    cross-fade for a new time, a fade for a tap switched on or off, a routing changed while both
    taps are silent). */
class FrameByFrameSmoother
{
public:
    void startAt (const BlockCoefficients& v)
    {
        frames = (int) std::lrint (ChangeSmoother::transitionSeconds * rate);
        share = 1.0f / (float) frames;
        target = v;
        gains = gainsOf (v);
        gainsLeft = 0;
        taps[0] = { v.delay1, v.delay1, 0, v.tap1On ? frames : 0, v.tap1On };
        taps[1] = { v.delay2, v.delay2, 0, v.tap2On ? frames : 0, v.tap2On };
        dual = v.dual;
    }

    void moveTowards (const BlockCoefficients& v)
    {
        target = v;
        const auto wanted = gainsOf (v);

        if (wanted == gains)
            gainsLeft = 0;
        else
            for (size_t i = 0; i < gains.size(); ++i)
                steps[i] = (wanted[i] - gains[i]) * share, gainsLeft = frames;
    }

    /** Runs a block, and returns how many frames moved. */
    int process (const DelayLines& lines, float* left, float* right, int numFrames)
    {
        for (int i = 0; i < numFrames; ++i)
        {
            if (hasArrived())
            {
                processDelayBlock (target, lines, left + i, right + i, numFrames - i);
                return i;
            }

            step();
            frame (lines, left[i], right[i]);
        }

        return numFrames;
    }

private:
    struct Tap
    {
        double delay, fadingFrom;
        int crossFadeLeft;
        int level;   // in frames of a fade, so that it lands on silence and on the full level exactly
        bool running;
    };

    static std::array<float, 7> gainsOf (const BlockCoefficients& v)
    {
        return { v.wet, v.feedback1, v.feedback2, v.gain1Left, v.gain1Right, v.gain2Left, v.gain2Right };
    }

    bool onOf (int tap) const { return (tap == 0 ? target.tap1On : target.tap2On) && dual == target.dual; }
    double delayOf (int tap) const { return tap == 0 ? target.delay1 : target.delay2; }

    bool hasArrived() const
    {
        for (int t = 0; t < 2; ++t)
        {
            const auto on = t == 0 ? target.tap1On : target.tap2On;

            if (taps[t].crossFadeLeft != 0 || taps[t].level != (on ? frames : 0) || (on && taps[t].delay != delayOf (t)))
                return false;
        }

        return gainsLeft == 0 && dual == target.dual;
    }

    void step()
    {
        if (gainsLeft > 0 && --gainsLeft == 0)
            gains = gainsOf (target);
        else if (gainsLeft > 0)
            for (size_t i = 0; i < gains.size(); ++i)
                gains[i] += steps[i];

        if (dual != target.dual && taps[0].level == 0 && taps[1].level == 0)
            dual = target.dual;

        for (int t = 0; t < 2; ++t)
        {
            auto& tap = taps[t];
            const auto on = onOf (t);

            if (! tap.running && on)
                tap.delay = delayOf (t), tap.crossFadeLeft = 0;

            tap.running = tap.level > 0 || on;
            tap.level = on ? std::min (frames, tap.level + 1) : std::max (0, tap.level - 1);

            if (tap.crossFadeLeft > 0)
                --tap.crossFadeLeft;
            else if (tap.delay != delayOf (t))
            {
                if (tap.running && std::abs (delayOf (t) - tap.delay) >= 1.0)
                    tap.fadingFrom = tap.delay, tap.crossFadeLeft = frames - 1;

                tap.delay = delayOf (t);
            }
        }
    }

    float read (const DelayBuffer& line, const Tap& tap) const
    {
        const auto now = line.read (tap.delay);
        return tap.crossFadeLeft == 0 ? now : now + (float) tap.crossFadeLeft * share * (line.read (tap.fadingFrom) - now);
    }

    void frame (const DelayLines& lines, float& left, float& right) const
    {
        const auto [wet, fb1, fb2, g1L, g1R, g2L, g2R] = gains;
        const auto inL = left, inR = right;
        const auto& [t1, t2] = taps;
        const auto level1 = (float) t1.level / (float) frames, level2 = (float) t2.level / (float) frames;
        auto wetL = 0.0f, wetR = 0.0f;

        if (dual)
        {
            const auto a = t1.running ? read (lines.left1, t1) * level1 : 0.0f;
            const auto r = t2.running ? read (lines.right2, t2) * level2 : 0.0f;
            wetL = r * g2L + a * g1L;
            wetR = r * g2R + a * g1R;

            if (t1.running)
                lines.left1.write (a * fb1 + inL * level1);

            if (t2.running)
                lines.right2.write (r * fb2 + inR * level2);
        }
        else
        {
            // A "Ping-Pong" tap: its left line fed with tap 1's input, its right line with tap 2's,
            // each with what the other line played.
            const auto pingPong = [&] (DelayBuffer& leftLine, DelayBuffer& rightLine, const Tap& tap, float level, float feedback, bool firstTap) {
                const auto fromLeft = read (leftLine, tap) * level, fromRight = read (rightLine, tap) * level;
                wetL += fromRight * g2L + fromLeft * g1L;
                wetR += fromRight * g2R + fromLeft * g1R;
                leftLine.write (fromRight * feedback + (firstTap ? inL * level : 0.0f));
                rightLine.write (fromLeft * feedback + (firstTap ? 0.0f : inR * level));
            };

            if (t1.running)
                pingPong (lines.left1, lines.right1, t1, level1, fb1, true);

            if (t2.running)
                pingPong (lines.left2, lines.right2, t2, level2, fb2, false);
        }

        left = (1.0f - wet) * inL + wet * wetL;
        right = (1.0f - wet) * inR + wet * wetR;
    }

    BlockCoefficients target;
    std::array<float, 7> gains {}, steps {};
    int gainsLeft = 0, frames = 1;
    float share = 1.0f;
    Tap taps[2] {};
    bool dual = true;
};

/** Four prepared lines, as the processor holds them. */
struct Lines
{
    DelayBuffer left1, right1, left2, right2;
    DelayLines all { left1, right1, left2, right2 };

    Lines()
    {
        for (auto* line : { &left1, &right1, &left2, &right2 })
            line->prepare (rate, 2.0);
    }
};

BlockCoefficients randomValues (std::mt19937& random)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto pick = [&] (std::initializer_list<double> choices) { return *(choices.begin() + (int) (unit (random) * 0.999f * (float) choices.size())); };
    BlockCoefficients v;
    v.dual = unit (random) < 0.5f;
    v.tap1On = unit (random) < 0.8f;
    v.tap2On = unit (random) < 0.8f;
    v.delay1 = pick ({ 3.0, 100.0, 100.5, 700.25, 1300.0, 15000.0 });   // whole, fractional, shorter than a group of four, and longer than a line
    v.delay2 = pick ({ 2.0, 64.0, 333.3, 901.0 });
    v.wet = unit (random);
    v.dry = 1.0f - v.wet;
    v.feedback1 = 0.9f * unit (random);
    v.feedback2 = 0.9f * unit (random);
    v.gain1Left = unit (random), v.gain1Right = unit (random), v.gain2Left = unit (random), v.gain2Right = unit (random);
    return v;
}
}

// Changes of every kind and in every order (a gain, a time, a tap, the routing; one during the
// ramp or cross-fade of the last), at every block length a host gives: the straight runs sound as
// the frame-by-frame steps do, within float rounding, and the values arrive in the same frame.
TEST (ChangeSmoother, MovesAsTheSameChangesSteppedFrameByFrame)
{
    std::mt19937 random (7);
    std::normal_distribution<float> noise (0.0f, 0.3f);

    for (const auto blockSize : { 1, 7, 16, 64, 512 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        Lines ours, theirs;
        ChangeSmoother smoother;
        FrameByFrameSmoother reference;
        auto values = randomValues (random);
        smoother.startAt (values, rate);
        reference.startAt (values);
        std::vector<float> left (512), right (512);

        for (int block = 0; block < 4000 / blockSize + 300; ++block)
        {
            if (random() % 5 == 0)
            {
                values = randomValues (random);
                smoother.moveTowards (values);
                reference.moveTowards (values);
            }

            for (int i = 0; i < blockSize; ++i)
                left[(size_t) i] = noise (random), right[(size_t) i] = noise (random);

            auto expectedLeft = left, expectedRight = right;
            const auto expectedMoved = reference.process (theirs.all, expectedLeft.data(), expectedRight.data(), blockSize);
            const auto moved = smoother.isSettled() ? 0 : smoother.process (ours.all, left.data(), right.data(), blockSize);

            if (moved < blockSize)
                processDelayBlock (values, ours.all, left.data() + moved, right.data() + moved, blockSize - moved);

            ASSERT_EQ (moved, expectedMoved) << "block " << block;

            for (int i = 0; i < blockSize; ++i)
            {
                const auto near = [] (float a, float b) { return std::abs (a - b) <= 1.0e-4f * std::max (1.0f, std::abs (b)); };
                ASSERT_TRUE (near (left[(size_t) i], expectedLeft[(size_t) i]) && near (right[(size_t) i], expectedRight[(size_t) i]))
                    << "block " << block << ", frame " << i << ": " << left[(size_t) i] << " " << right[(size_t) i] << " against "
                    << expectedLeft[(size_t) i] << " " << expectedRight[(size_t) i];
            }
        }
    }
}
