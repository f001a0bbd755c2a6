/*
 * A delay line is driven sample by sample through prepare, write, read and reset, and its results
 * are checked against small hand-worked numbers. Preparing fixes the size and returns the write
 * index to 0; each write then advances that index, and read counts its delay back from it, so a
 * delay of 1 is the newest sample. Several tests prepare with a rate and length of 0, which leaves
 * just the eight spare samples and makes wrapping easy to follow.
 */
#include "AllocationCounter.h"
#include "engine/DelayBuffer.h"

#include <gtest/gtest.h>

using namespace olva;

TEST (DelayBuffer, SizeFollowsSampleRateWithEightSpareSamples)
{
    const struct
    {
        double sampleRate, seconds;
        int size;
    } cases[] = {
        { 22050.0, 12.0, 264608 },
        { 44100.0, 12.0, 529208 },
        { 48000.0, 12.0, 576008 },
        { 96000.0, 12.0, 1152008 },
        { 192000.0, 12.0, 2304008 },
        { 0.0, 12.0, 8 },
        { 44100.0, 0.0, 8 },
    };

    for (const auto& c : cases)
    {
        DelayBuffer line;
        line.prepare (c.sampleRate, c.seconds);
        EXPECT_EQ (line.getSize(), c.size) << c.sampleRate << " Hz";
        EXPECT_EQ (line.getWriteIndex(), 0);
    }
}

// Fractional delays interpolate linearly between neighbours: 3.25 lies a quarter of the way from 2
// (delay 3) to 1 (delay 4), giving 1.75.
TEST (DelayBuffer, ReadsWholeAndFractionalDelaysBehindTheWritePosition)
{
    DelayBuffer line;
    line.prepare (44100.0, 1.0);

    for (auto sample : { 1.0f, 2.0f, 3.0f, 4.0f })
        line.write (sample);

    const struct
    {
        double delay;
        float expected;
    } cases[] = {
        { 1.0, 4.0f }, { 2.0, 3.0f }, { 1.5, 3.5f }, { 4.0, 1.0f }, { 3.25, 1.75f },
        // Below one sample: the newest sample.
        { 0.25, 4.0f },
        { -3.0, 4.0f },
        { 5.0, 0.0f },   // before the first write: silence
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (line.read (c.delay), c.expected) << "delay " << c.delay;
}

// With size 8 the longest delay is 6; after writing 1 to 8, six back from the write position is 3.
TEST (DelayBuffer, LongDelaysAreLimitedToSizeMinusTwo)
{
    DelayBuffer line;
    line.prepare (0.0, 0.0);
    ASSERT_EQ (line.getSize(), 8);

    for (int i = 1; i <= 8; ++i)
        line.write ((float) i);

    EXPECT_FLOAT_EQ (line.read (100.0), line.read (6.0));
    EXPECT_FLOAT_EQ (line.read (6.0), 3.0f);
}

TEST (DelayBuffer, ReadsAcrossTheEndOfStorage)
{
    DelayBuffer line;
    line.prepare (0.0, 0.0);

    for (int i = 0; i < 8; ++i)
        line.write ((float) (i + 1));   // index i holds i + 1

    ASSERT_EQ (line.getWriteIndex(), 0);
    EXPECT_FLOAT_EQ (line.read (1.0), 8.0f);
    EXPECT_FLOAT_EQ (line.read (1.5), 7.5f);

    line.write (9.0f);                         // index 0
    // Delay 1 is now the 9 at index 0 and delay 2 the 8 at index 7, so halfway is 8.5.
    EXPECT_FLOAT_EQ (line.read (1.5), 8.5f);   // between index 7 and index 0
    EXPECT_FLOAT_EQ (line.read (2.0), 8.0f);
}

// Without storage the size is 0, so there is no index to wrap: a write is dropped and a read gives
// 0.
TEST (DelayBuffer, UnpreparedLineIsSilentAndIgnoresWrites)
{
    DelayBuffer line;
    line.write (1.0f);
    line.reset();

    EXPECT_EQ (line.getSize(), 0);
    EXPECT_EQ (line.read (1.0), 0.0f);
}

TEST (DelayBuffer, ResetSilencesButKeepsStorage)
{
    DelayBuffer line;
    line.prepare (1000.0, 1.0);

    for (int i = 0; i < 100; ++i)
        line.write (1.0f);

    {
        // The inner scope keeps the counter to the reset alone.
        const olva::test::ScopedAllocationCounter allocations;
        line.reset();
        EXPECT_EQ (allocations.count(), 0);
    }

    EXPECT_EQ (line.getSize(), 1008);
    EXPECT_EQ (line.getWriteIndex(), 0);

    for (double delay = 1.0; delay < 1006.0; delay += 7.0)
        ASSERT_EQ (line.read (delay), 0.0f);
}

TEST (DelayBuffer, PreparingAgainAtTheSameRateReusesStorageAndSilencesIt)
{
    DelayBuffer line;
    line.prepare (1000.0, 1.0);
    line.write (1.0f);

    {
        const olva::test::ScopedAllocationCounter allocations;
        line.prepare (1000.0, 1.0);
        EXPECT_EQ (allocations.count(), 0);
    }

    EXPECT_EQ (line.getWriteIndex(), 0);
    EXPECT_EQ (line.read (1007.0), 0.0f);
    EXPECT_EQ (line.read (1.0), 0.0f);

    // A new rate changes the size: 2000 * 1 + 8.
    line.prepare (2000.0, 1.0);
    EXPECT_EQ (line.getSize(), 2008);
}
