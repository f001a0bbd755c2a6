#include "DelayBuffer.h"

#include <cmath>

namespace olva
{
void DelayBuffer::prepare (double newSampleRate, double maxSeconds)
{
    // Worked out in double and bounded before it becomes an int, so no rate can overflow it.
    const auto wanted = newSampleRate * maxSeconds;
    size = wanted >= 0.0 ? (int) std::min (wanted, (double) maxSize - 8.0) + 8 : 8;

    if ((int) samples.size() == size)
    {
        reset();
        return;
    }

    samples = {};   // the old storage goes before the new one comes, so the two never coexist
    samples.resize ((size_t) size);
    writeIndex = 0;
}

float DelayBuffer::read (double delaySamples) const
{
    if (size <= 0)
        return 0.0f;

    const auto position = locate (delaySamples);
    const auto* x = samples.data();
    return position.newerWeight * x[position.newer] + position.olderWeight * x[position.older];
}

void DelayBuffer::write (float sample)
{
    if (size <= 0)
        return;

    samples[(size_t) writeIndex] = sample;
    writeIndex = wrapped (writeIndex + 1);
}

void DelayBuffer::reset()
{
    std::fill (samples.begin(), samples.end(), 0.0f);
    writeIndex = 0;
}

void DelayBuffer::silenceNonFinite (int start, int numFrames) noexcept
{
    auto* data = samples.data();

    for (int i = 0, index = start; i < numFrames; ++i, index = wrapped (index + 1))
        if (! std::isfinite (data[index]))
            data[index] = 0.0f;
}
}
