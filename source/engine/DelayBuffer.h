#pragma once

#include "Float4.h"
#include "NoteValues.h"

#include <algorithm>
#include <vector>

namespace olva
{
/** One channel of delay: a circle of float samples with one write position and
    an interpolated read a fractional number of samples into the past.

    It knows nothing of parameters or routing. Storage is allocated only by
    prepare(); read(), write(), reset() and cursors never allocate. A line that
    was never prepared reads as silence and ignores writes.
*/
class DelayBuffer
{
public:
    /** The fastest sample rate at which a line holds the longest delay whole. */
    static constexpr double highestSampleRate = 768000.0;

    /** The longest line: the longest delay at highestSampleRate. A faster rate gets a shorter one. */
    static constexpr int maxSize = (int) (maxDelaySeconds * highestSampleRate) + 8;

    /** Sizes the line for maxSeconds at newSampleRate (at least 8 samples, at most maxSize) and
        silences it. Storage is reallocated only when the size changes. */
    void prepare (double newSampleRate, double maxSeconds);

    /** Returns the signal delaySamples back from the write position, interpolating linearly.
        The delay is limited to 1 .. size - 2 samples. */
    float read (double delaySamples) const;

    /** Appends one sample at the write position. */
    void write (float sample);

    /** Silences the line and moves the write position to 0, keeping the storage. */
    void reset();

    int getSize() const noexcept { return size; }
    int getWriteIndex() const noexcept { return writeIndex; }

private:
    /** Where a delay falls in the circle: the older of the two samples it lies between, the one
        after it, and the weight of each. */
    struct ReadPosition
    {
        int older = 0;
        int newer = 0;
        float olderWeight = 1.0f;
        float newerWeight = 0.0f;
    };

public:
    /** Steps through a prepared line for a run of frames at one delay, a frame or a group of
        frames at a time: each read looks exactly where read() would, each put writes where
        write() would. finish() moves the line's write position past the run. */
    class Cursor
    {
    public:
        Cursor() = default;

        // Everything a cursor does is written here, in the header: a call that saw the cursor's
        // address would make the compiler reload its positions after every sample it stores.
        //
        // When sameDelay, a cursor at the same delay on another line, starts at the same write
        // position, its read positions are taken instead of worked out again: the two lines of a
        // "Ping-Pong" tap move together, so this is the usual case there.
        Cursor (DelayBuffer& l, double delaySamples, const Cursor* sameDelay = nullptr) noexcept
            : line (&l), data (l.samples.data()), size (l.size), start (l.writeIndex), write (l.writeIndex),
              follows (sameDelay != nullptr && sameDelay->start == start && sameDelay->size == size),
              at (follows ? sameDelay->at : l.locate (delaySamples))
        {
        }

        /** True when its positions were taken from a cursor at the same delay: they stay that
            cursor's as both step, so whatever follows from them (where they wrap, whether groups
            of frames may run) is that cursor's too. */
        bool followsAnother() const noexcept { return follows; }

        /** Frames that can be stepped before one of the cursor's positions wraps. */
        int framesBeforeWrap() const noexcept { return std::min ({ size - write, size - at.older, size - at.newer }); }

        /** A group of frames may read and write together only when no read in the group
            looks at a slot written earlier in the same group. */
        bool allowsGroupsOf (int width) const noexcept { return wrapped (write - at.older + size) > width; }

        /** The delayed signal for the k-th frame from here (a float, or a group of frames as a vector). */
        template <typename V>
        [[gnu::always_inline]] V read (int k) const noexcept
        {
            return at.newerWeight * simd::load<V> (data + at.newer + k) + at.olderWeight * simd::load<V> (data + at.older + k);
        }

        /** Writes the k-th frame from here (or four frames from there). */
        template <typename V>
        [[gnu::always_inline]] void put (int k, V sample) const noexcept { simd::store (data + write + k, sample); }

        void step (int frames) noexcept
        {
            write = wrapped (write + frames);
            at.older = wrapped (at.older + frames);
            at.newer = wrapped (at.newer + frames);
        }

        /** Leaves the line's write position after the run, whose last step was lastFrames frames. */
        void finish (int lastFrames) const noexcept { line->writeIndex = wrapped (write + lastFrames); }

        /** Replaces the numbers that are not finite among the numFrames written in the run. */
        void silenceNonFinite (int numFrames) const noexcept { line->silenceNonFinite (start, numFrames); }

    private:
        /** The line's wrap rule with the cursor's own copy of its size: a store to the audio
            could be a store to the line, as far as the compiler knows, but not to the cursor. */
        int wrapped (int index) const noexcept { return wrap (index, size); }

        DelayBuffer* line = nullptr;
        float* data = nullptr;
        int size = 0, start = 0, write = 0;
        bool follows = false;
        ReadPosition at;
    };

private:
    ReadPosition locate (double delaySamples) const noexcept
    {
        // Written so that a delay that is not a number reads the nearest sample instead of anywhere.
        const auto d = ! (delaySamples >= 1.0) ? 1.0 : std::min (delaySamples, size - 2.0);

        // writeIndex < size and 1 <= d <= size - 2, so one turn of the circle brings it inside.
        auto pos = writeIndex - d;

        if (pos < 0.0)
            pos += size;

        const auto older = std::min ((int) pos, size - 1);
        const auto frac = pos - older;
        return { older, wrapped (older + 1), (float) (1.0 - frac), (float) frac };
    }

    void silenceNonFinite (int start, int numFrames) noexcept;

    /** The one wrap rule of the circle: index, from 0 to twice the size, brought inside it. */
    static int wrap (int index, int size) noexcept { return index >= size ? index - size : index; }
    int wrapped (int index) const noexcept { return wrap (index, size); }

    std::vector<float> samples;
    int size = 0;
    int writeIndex = 0;
};
}
