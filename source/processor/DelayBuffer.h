#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One channel of delay: a circle of float samples with one write position and
    an interpolated read a fractional number of samples into the past.

    It knows nothing of parameters or routing. Storage is allocated only by
    prepare(); read(), write() and reset() never allocate. A line that was
    never prepared reads as silence and ignores writes.
*/
class DelayBuffer
{
public:
    /** Where a delay falls in the circle: the older of the two samples it lies
        between, the one after it, and the weight of each. */
    struct ReadPosition
    {
        int index = 0;
        int next = 0;
        float olderWeight = 1.0f;
        float newerWeight = 0.0f;
    };

    /** The longest line: 12 seconds at 768 kHz. A faster rate gets a shorter longest delay. */
    static constexpr int maxSize = 12 * 768000 + 8;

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

    /** The position read() uses for delaySamples, for callers that step through
        a whole block at one delay. Only valid on a prepared line. */
    ReadPosition locate (double delaySamples) const;

    int getSize() const noexcept         { return size; }
    int getWriteIndex() const noexcept   { return writeIndex; }

    /** Raw storage, for block processing that steps its own indices.
        Call advance() afterwards with the number of samples written. */
    float* getStorage() noexcept         { return buffer.getWritePointer (0); }
    void advance (int numSamples) noexcept;

private:
    juce::AudioBuffer<float> buffer;
    double sampleRate = 44100.0;
    int size = 0;
    int writeIndex = 0;
};
