#include "DelayBuffer.h"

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

DelayBuffer::ReadPosition DelayBuffer::locate (double delaySamples) const
{
    // Written so that a delay that is not a number reads the nearest sample instead of anywhere.
    const auto d = ! (delaySamples >= 1.0) ? 1.0 : juce::jmin (delaySamples, size - 2.0);
    auto pos = writeIndex - d;

    while (pos < 0.0)
        pos += size;

    while (pos >= size)
        pos -= size;

    const auto index = juce::jmin ((int) pos, size - 1);
    const auto frac = pos - index;
    return { index, (index + 1) % size, (float) (1.0 - frac), (float) frac };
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

    if (++writeIndex == size)
        writeIndex = 0;
}

void DelayBuffer::reset()
{
    buffer.clear();
    writeIndex = 0;
}

void DelayBuffer::advance (int numSamples) noexcept
{
    writeIndex = (writeIndex + numSamples) % size;
}
