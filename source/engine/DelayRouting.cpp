#include "DelayRouting.h"

#include <cmath>

namespace
{
using simd::Float4;

/** The per-frame signal flow of one routing with a fixed set of taps. Reads come before
    writes, so a tap never hears the sample written in the same step. */
template <bool dual, bool tap1On, bool tap2On>
struct Routing
{
    const BlockCoefficients v;   // a copy of its own, which stores to the audio cannot touch, so it stays in registers
    DelayBuffer::Cursor &l1, &r1, &l2, &r2;
    float* left;
    float* right;

    /** Runs one frame (or a group of four) and returns its two inputs summed. */
    template <typename V>
    V frames (int k, int offset) const noexcept
    {
        const auto inL = simd::load<V> (left + offset);
        const auto inR = simd::load<V> (right + offset);
        V wetL {}, wetR {};

        if constexpr (dual)
        {
            const V a = tap1On ? l1.read<V> (k) : V {};
            const V r = tap2On ? r2.read<V> (k) : V {};
            wetL = r * v.gain2Left + a * v.gain1Left;
            wetR = r * v.gain2Right + a * v.gain1Right;

            if constexpr (tap1On) l1.put (k, a * v.feedback1 + inL);
            if constexpr (tap2On) r2.put (k, r * v.feedback2 + inR);
        }
        else
        {
            if constexpr (tap1On)
            {
                const auto a = l1.read<V> (k);
                const auto b = r1.read<V> (k);
                wetL = b * v.gain2Left + a * v.gain1Left;
                wetR = b * v.gain2Right + a * v.gain1Right;
                l1.put (k, b * v.feedback1 + inL);
                r1.put (k, a * v.feedback1);
            }

            if constexpr (tap2On)
            {
                const auto c = l2.read<V> (k);
                const auto r = r2.read<V> (k);
                wetL = (r * v.gain2Left + c * v.gain1Left) + wetL;
                wetR = (r * v.gain2Right + c * v.gain1Right) + wetR;
                r2.put (k, c * v.feedback2 + inR);
                l2.put (k, r * v.feedback2);
            }
        }

        simd::store (left + offset, v.dry * inL + v.wet * wetL);
        simd::store (right + offset, v.dry * inR + v.wet * wetR);
        return inL + inR;
    }

    /** Calls fn for the cursor of each line this routing uses. */
    template <typename Fn>
    void forEachLine (Fn&& fn) const
    {
        // clang-format off
        if constexpr (tap1On)              fn (l1);
        if constexpr (tap1On && ! dual)    fn (r1);
        if constexpr (tap2On && ! dual)    fn (l2);
        if constexpr (tap2On)              fn (r2);
        // clang-format on
    }

    void run (int numFrames) const noexcept
    {
        // The input summed as it passes: a NaN or an infinity anywhere makes the sum one too,
        // which costs far less than looking at every sample.
        Float4 inputSum4 {};
        float inputSum = 0.0f;

        int chunk = 0;

        for (int done = 0; done < numFrames; done += chunk)
        {
            // finish() below moves each line past the last chunk.
            if (done > 0)
                forEachLine ([chunk] (DelayBuffer::Cursor& line) { line.step (chunk); });

            chunk = numFrames - done;
            auto grouped = true;

            forEachLine ([&] (const DelayBuffer::Cursor& line) {
                chunk = juce::jmin (chunk, line.framesBeforeWrap());
                grouped = grouped && line.allowsGroupsOf (simd::widthOf<Float4>);
            });

            int k = 0;

            if (grouped)
                for (; k + simd::widthOf<Float4> <= chunk; k += simd::widthOf<Float4>)
                    inputSum4 += frames<Float4> (k, done + k);

            for (; k < chunk; ++k)
                inputSum += frames<float> (k, done + k);
        }

        // Rare, and only then each sample is looked at: what the lines took in this block, and
        // what goes out.
        if (! std::isfinite (inputSum + inputSum4[0] + inputSum4[1] + inputSum4[2] + inputSum4[3]))
        {
            forEachLine ([numFrames] (const DelayBuffer::Cursor& line) { line.silenceNonFinite (numFrames); });

            for (auto* channel : { left, right })
                for (int i = 0; i < numFrames; ++i)
                    if (! std::isfinite (channel[i]))
                        channel[i] = 0.0f;
        }

        forEachLine ([chunk] (const DelayBuffer::Cursor& line) { line.finish (chunk); });
    }
};

template <bool dual>
void runRouting (const BlockCoefficients& v, DelayBuffer::Cursor& l1, DelayBuffer::Cursor& r1, DelayBuffer::Cursor& l2,
                 DelayBuffer::Cursor& r2, float* left, float* right, int numFrames) noexcept
{
    // clang-format off
    if (v.tap1On && v.tap2On)  Routing<dual, true,  true>  { v, l1, r1, l2, r2, left, right }.run (numFrames);
    else if (v.tap1On)         Routing<dual, true,  false> { v, l1, r1, l2, r2, left, right }.run (numFrames);
    else if (v.tap2On)         Routing<dual, false, true>  { v, l1, r1, l2, r2, left, right }.run (numFrames);
    else                       Routing<dual, false, false> { v, l1, r1, l2, r2, left, right }.run (numFrames);
    // clang-format on
}
}

void processDelayBlock (const BlockCoefficients& v, DelayLines lines, float* left, float* right, int numFrames) noexcept
{
    // Only the lines a block uses are stepped: a line that is switched out keeps its contents
    // and its write position.
    const auto pingPong = ! v.dual;
    DelayBuffer::Cursor l1, r1, l2, r2;

    // clang-format off
    if (v.tap1On)               l1 = { lines.left1, v.delay1 };
    if (v.tap1On && pingPong)   r1 = { lines.right1, v.delay1, &l1 };
    if (v.tap2On)               r2 = { lines.right2, v.delay2 };
    if (v.tap2On && pingPong)   l2 = { lines.left2, v.delay2, &r2 };
    // clang-format on

    if (v.dual)
        runRouting<true> (v, l1, r1, l2, r2, left, right, numFrames);
    else
        runRouting<false> (v, l1, r1, l2, r2, left, right, numFrames);
}
