// The routings' loops, written once and compiled once for each instruction set the engine
// runs on: DelayRouting.cpp builds them for SSE2 (groups of four frames), DelayRoutingAvx2.cpp for
// AVX2 (groups of eight, where the CPU has it). Every frame goes through the same operations in
// the same order whatever group it falls in, so the two give the same output to the bit.
//
// Only those two files include this one, each after the headers it needs and with its own group
// type: every function here is a member of RoutingLoops<Group>, so the two builds never share a
// symbol, and neither can stand in for the other at link time.

#pragma once

#include "DelayRouting.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace olva
{
/** The loops of every routing, running groups of frames of Group (simd::Float4, or a vector of
    eight floats) where they can, then groups of four, then single frames. */
template <typename Group>
class RoutingLoops
{
public:
    static void block (const BlockCoefficients& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept
    {
        if (v.dual)
            runRouting<true> (v, v.tap1On, v.tap2On, lines, left, right, numFrames);
        else
            runRouting<false> (v, v.tap1On, v.tap2On, lines, left, right, numFrames);
    }

    static void moving (const MovingCoefficients& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept
    {
        const auto running1 = v.tap1.running, running2 = v.tap2.running;

        // clang-format off
        if (v.dual && v.crossFading)    runRouting<true,  true, true>  (v, running1, running2, lines, left, right, numFrames);
        else if (v.dual)                runRouting<true,  true, false> (v, running1, running2, lines, left, right, numFrames);
        else if (v.crossFading)         runRouting<false, true, true>  (v, running1, running2, lines, left, right, numFrames);
        else                            runRouting<false, true, false> (v, running1, running2, lines, left, right, numFrames);
        // clang-format on
    }

private:
    static constexpr int groupWidth = simd::widthOf<Group>;

    /** The k-th frame from here as a number, for each frame of a group as V holds them. */
    template <typename V>
    static V frameNumbers (int first) noexcept
    {
        if constexpr (std::is_same_v<V, float>)
        {
            return (float) first;
        }
        else
        {
            V numbers {};

            for (int i = 0; i < simd::widthOf<V>; ++i)
                numbers[i] = (float) i;

            return numbers + (float) first;
        }
    }

    /** The values of one frame (or a group of four): plain numbers where they hold still, V where
    they move. */
    template <typename G, typename L>
    struct FrameValues
    {
        G wet, dry, feedback1, feedback2, gain1Left, gain1Right, gain2Left, gain2Right;
        L level1, level2, fadingShare1, fadingShare2;
    };

    /** The per-frame signal flow of one routing with a fixed set of taps, for a block whose values
    hold still (BlockCoefficients) or frames in which they move (MovingCoefficients, and then
    the taps are those that run, and crossFading reads each tap at two positions). Reads come
    before writes, so a tap never hears the sample written in the same step. */
    template <bool dual, bool tap1On, bool tap2On, bool moving = false, bool crossFading = false>
    struct Routing
    {
        using Values = std::conditional_t<moving, MovingCoefficients, BlockCoefficients>;

        /** Where a cross-fading tap read before: a cursor, or nothing while no tap cross-fades. */
        struct NoCursor
        {
        };
        using FromCursor = std::conditional_t<crossFading, DelayBuffer::Cursor, NoCursor>;

        /** A block's routing works on the caller's cursors; moving frames on copies (see run()). */
        using Cursor = std::conditional_t<moving, DelayBuffer::Cursor, DelayBuffer::Cursor&>;

        const Values v;   // a copy of its own, which stores to the audio cannot touch, so it stays in registers
        float* left;
        float* right;
        Cursor l1, r1, l2, r2;
        FromCursor l1From {}, r1From {}, l2From {}, r2From {};

        /** This frame's values: the block's, or each ramp where it stands at the frame-th frame. */
        template <typename V>
        auto valuesAt (int frame) const noexcept
        {
            if constexpr (moving)
            {
                const auto f = frameNumbers<V> (frame);
                const auto at = [f] (const Ramp& ramp) { return ramp.start + f * ramp.step; };
                const auto wet = at (v.wet);
                return FrameValues<V, V> { wet, 1.0f - wet, at (v.feedback1), at (v.feedback2), at (v.gain1Left), at (v.gain1Right),
                                           at (v.gain2Left), at (v.gain2Right), at (v.tap1.level), at (v.tap2.level),
                                           at (v.tap1.fadingShare), at (v.tap2.fadingShare) };
            }
            else
            {
                return FrameValues<float, float> { v.wet, v.dry, v.feedback1, v.feedback2, v.gain1Left, v.gain1Right,
                                                   v.gain2Left, v.gain2Right, 1.0f, 1.0f, 0.0f, 0.0f };
            }
        }

        /** What a tap reads: at one position, or cross-faded linearly from where it read before (both
        heads read the same line, so the fade neither dips nor bends the pitch). */
        template <typename V, typename S>
        static V readTap (const DelayBuffer::Cursor& now, [[maybe_unused]] const FromCursor& before, [[maybe_unused]] S fadingShare, int k) noexcept
        {
            const auto heard = now.read<V> (k);

            if constexpr (crossFading)
                return heard + fadingShare * (before.template read<V> (k) - heard);
            else
                return heard;
        }

        /** A tap's signal scaled by its level: a tap fading in or out fades what it writes as well as
        what it plays, since a line that starts or stops being fed mid-wave would play that step
        back one delay later. At rest the level is 1 and nothing is scaled. */
        template <typename V, typename L>
        static V levelled (V signal, L level) noexcept
        {
            if constexpr (moving)
                return signal * level;
            else
                return signal;
        }

        /** Runs one frame (or a group of four) and returns its two inputs summed. */
        template <typename V>
        V frames (int k, int offset) const noexcept
        {
            const auto inL = simd::load<V> (left + offset);
            const auto inR = simd::load<V> (right + offset);
            const auto x = valuesAt<V> (offset);
            V wetL {}, wetR {};

            if constexpr (dual)
            {
                const V a = tap1On ? levelled (readTap<V> (l1, l1From, x.fadingShare1, k), x.level1) : V {};
                const V r = tap2On ? levelled (readTap<V> (r2, r2From, x.fadingShare2, k), x.level2) : V {};
                wetL = r * x.gain2Left + a * x.gain1Left;
                wetR = r * x.gain2Right + a * x.gain1Right;

                // a and r are levelled already: the input is levelled as it goes in.
                if constexpr (tap1On) l1.put (k, a * x.feedback1 + levelled (inL, x.level1));
                if constexpr (tap2On) r2.put (k, r * x.feedback2 + levelled (inR, x.level2));
            }
            else
            {
                if constexpr (tap1On)
                {
                    const auto a = levelled (readTap<V> (l1, l1From, x.fadingShare1, k), x.level1);
                    const auto b = levelled (readTap<V> (r1, r1From, x.fadingShare1, k), x.level1);
                    wetL = b * x.gain2Left + a * x.gain1Left;
                    wetR = b * x.gain2Right + a * x.gain1Right;
                    l1.put (k, b * x.feedback1 + levelled (inL, x.level1));
                    r1.put (k, a * x.feedback1);
                }

                if constexpr (tap2On)
                {
                    const auto c = levelled (readTap<V> (l2, l2From, x.fadingShare2, k), x.level2);
                    const auto r = levelled (readTap<V> (r2, r2From, x.fadingShare2, k), x.level2);
                    wetL = (r * x.gain2Left + c * x.gain1Left) + wetL;
                    wetR = (r * x.gain2Right + c * x.gain1Right) + wetR;
                    r2.put (k, c * x.feedback2 + levelled (inR, x.level2));
                    l2.put (k, r * x.feedback2);
                }
            }

            simd::store (left + offset, x.dry * inL + x.wet * wetL);
            simd::store (right + offset, x.dry * inR + x.wet * wetR);
            return inL + inR;
        }

        /** Calls fn for the cursor of each line this routing uses. */
        template <typename Fn>
        void forEachLine (Fn&& fn)
        {
            // clang-format off
            if constexpr (tap1On)              fn (l1);
            if constexpr (tap1On && ! dual)    fn (r1);
            if constexpr (tap2On && ! dual)    fn (l2);
            if constexpr (tap2On)              fn (r2);
            // clang-format on
        }

        /** Calls fn for every cursor that reads: each line's, and where taps cross-fade, the cursor at
        the old position beside it. */
        template <typename Fn>
        void forEachReader (Fn&& fn)
        {
            forEachLine (fn);

            // clang-format off
            if constexpr (crossFading && tap1On)              fn (l1From);
            if constexpr (crossFading && tap1On && ! dual)    fn (r1From);
            if constexpr (crossFading && tap2On && ! dual)    fn (l2From);
            if constexpr (crossFading && tap2On)              fn (r2From);
            // clang-format on
        }

        /** Inlined where the cursors are made, so the compiler sees that no store to the audio
        reaches them. Moving frames run on a copy of their own for the same reason: a local object
        keeps their many values and read positions in registers instead of loading them again
        after every store. A block's few values are worth no copy. */
        [[gnu::always_inline]] void run (int numFrames) noexcept
        {
            if constexpr (moving)
            {
                auto own = *this;
                own.runFrames (numFrames);
            }
            else
            {
                runFrames (numFrames);
            }
        }

        [[gnu::always_inline]] void runFrames (int numFrames) noexcept
        {
            // The input summed as it passes: a NaN or an infinity anywhere makes the sum one too,
            // which costs far less than looking at every sample.
            Group inputSumOfGroups {};
            simd::Float4 inputSum4 {};
            float inputSum = 0.0f;

            int chunk = 0;

            for (int done = 0; done < numFrames; done += chunk)
            {
                // finish() below moves each line past the last chunk.
                if (done > 0)
                    forEachReader ([chunk] (DelayBuffer::Cursor& line) { line.step (chunk); });

                chunk = numFrames - done;
                auto grouped = true, groupedByFour = true;

                forEachReader ([&] (const DelayBuffer::Cursor& line) {
                    if (dual || ! line.followsAnother())   // "Dual" has no two lines at one delay
                    {
                        chunk = std::min (chunk, line.framesBeforeWrap());
                        grouped = grouped && line.allowsGroupsOf (groupWidth);

                        if constexpr (groupWidth > 4)
                            groupedByFour = groupedByFour && line.allowsGroupsOf (4);
                    }
                });

                int k = 0;

                if (grouped)
                    for (; k + groupWidth <= chunk; k += groupWidth)
                        inputSumOfGroups += frames<Group> (k, done + k);

                // A wide group's rest, or a delay too short for one, four frames at a time.
                if constexpr (groupWidth > 4)
                    if (groupedByFour)
                        for (; k + 4 <= chunk; k += 4)
                            inputSum4 += frames<simd::Float4> (k, done + k);

                for (; k < chunk; ++k)
                    inputSum += frames<float> (k, done + k);
            }

            for (int i = 0; i < groupWidth; ++i)
                inputSum += inputSumOfGroups[i];

            if constexpr (groupWidth > 4)
                for (int i = 0; i < 4; ++i)
                    inputSum += inputSum4[i];

            // Rare, and only then each sample is looked at: what the lines took in this block, and
            // what goes out.
            if (! std::isfinite (inputSum))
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

    /** Where each tap reads: a block's delay, or a moving run's and where it read before. */
    static double delayOf (const BlockCoefficients& v, int tap) noexcept { return tap == 1 ? v.delay1 : v.delay2; }
    static double delayOf (const MovingCoefficients& v, int tap) noexcept { return tap == 1 ? v.tap1.delay : v.tap2.delay; }
    static double fadingFromOf (const MovingCoefficients& v, int tap) noexcept { return tap == 1 ? v.tap1.fadingFrom : v.tap2.fadingFrom; }

    /** Runs one routing with cursors on the lines it uses alone: a line that is switched out keeps
    its contents and its write position. */
    template <bool dual, bool tap1On, bool tap2On, bool moving, bool crossFading, typename Values>
    static void runRouting (const Values& v, const DelayLines& lines, float* left, float* right, int numFrames) noexcept
    {
        using Cursor = DelayBuffer::Cursor;

        // clang-format off
        Cursor l1 = tap1On ?            Cursor { lines.left1, delayOf (v, 1) } : Cursor {};
        Cursor r1 = tap1On && ! dual ?  Cursor { lines.right1, delayOf (v, 1), &l1 } : Cursor {};
        Cursor r2 = tap2On ?            Cursor { lines.right2, delayOf (v, 2) } : Cursor {};
        Cursor l2 = tap2On && ! dual ?  Cursor { lines.left2, delayOf (v, 2), &r2 } : Cursor {};
        // clang-format on

        if constexpr (crossFading)
        {
            // A tap that is not cross-fading while the other is reads its old position where it reads now.
            // clang-format off
            const auto from1 = fadingFromOf (v, 1), from2 = fadingFromOf (v, 2);
            Cursor l1From = tap1On ?            Cursor { lines.left1, from1, from1 == delayOf (v, 1) ? &l1 : nullptr } : Cursor {};
            Cursor r1From = tap1On && ! dual ?  Cursor { lines.right1, from1, &l1From } : Cursor {};
            Cursor r2From = tap2On ?            Cursor { lines.right2, from2, from2 == delayOf (v, 2) ? &r2 : nullptr } : Cursor {};
            Cursor l2From = tap2On && ! dual ?  Cursor { lines.left2, from2, &r2From } : Cursor {};
            // clang-format on
            Routing<dual, tap1On, tap2On, moving, crossFading> { v, left, right, l1, r1, l2, r2, l1From, r1From, l2From, r2From }.run (numFrames);
        }
        else
        {
            Routing<dual, tap1On, tap2On, moving, crossFading> { v, left, right, l1, r1, l2, r2 }.run (numFrames);
        }
    }

    template <bool dual, bool moving = false, bool crossFading = false, typename Values>
    static void runRouting (const Values& v, bool tap1On, bool tap2On, const DelayLines& lines, float* left, float* right, int numFrames) noexcept
    {
        // clang-format off
        if (tap1On && tap2On)  runRouting<dual, true,  true,  moving, crossFading> (v, lines, left, right, numFrames);
        else if (tap1On)       runRouting<dual, true,  false, moving, crossFading> (v, lines, left, right, numFrames);
        else if (tap2On)       runRouting<dual, false, true,  moving, crossFading> (v, lines, left, right, numFrames);
        else                   runRouting<dual, false, false, moving, crossFading> (v, lines, left, right, numFrames);
        // clang-format on
    }
};
}
