#include "DelayBuffer.h"

#include <cmath>

void DelayBuffer::prepare (double newSampleRate, double maxSeconds)
{
    sampleRate = newSampleRate;

    // Worked out in double and bounded before it becomes an int, so no rate can overflow it.
    const auto wanted = newSampleRate * maxSeconds;
    size = wanted >= 0.0 ? (int) juce::jmin (wanted, (double) maxSize - 8.0) + 8 : 8;

    if (buffer.getNumChannels() != 1 || buffer.getNumSamples() != size)
        buffer.setSize (1, size);

    buffer.clear();
    writeIndex = 0;
}

DelayBuffer::ReadPosition DelayBuffer::locate (double delaySamples) const noexcept
{
    // Written so that a delay that is not a number reads the nearest sample instead of anywhere.
    const auto d = ! (delaySamples >= 1.0) ? 1.0 : juce::jmin (delaySamples, size - 2.0);

    // writeIndex < size and 1 <= d <= size - 2, so one turn of the circle brings it inside.
    auto pos = writeIndex - d;

    if (pos < 0.0)
        pos += size;

    const auto index = juce::jmin ((int) pos, size - 1);
    const auto frac = pos - index;
    return { index, wrapped (index + 1), (float) (1.0 - frac), (float) frac };
}

float DelayBuffer::read (double delaySamples) const
{
    if (size <= 0)
        return 0.0f;

    const auto position = locate (delaySamples);
    const auto* x = buffer.getReadPointer (0);
    return position.newerWeight * x[position.next] + position.olderWeight * x[position.index];
}

void DelayBuffer::write (float sample)
{
    if (size <= 0)
        return;

    buffer.getWritePointer (0)[writeIndex] = sample;
    writeIndex = wrapped (writeIndex + 1);
}

void DelayBuffer::reset()
{
    buffer.clear();
    writeIndex = 0;
}

void DelayBuffer::silenceNonFinite (int start, int numFrames) noexcept
{
    auto* data = buffer.getWritePointer (0);

    for (int i = 0, index = start; i < numFrames; ++i, index = wrapped (index + 1))
        if (! std::isfinite (data[index]))
            data[index] = 0.0f;
}
