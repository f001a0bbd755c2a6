#pragma once

#include "DelayBuffer.h"

/** Everything that holds still for one block, worked out by the processor before the loop. */
struct BlockCoefficients
{
    bool dual = true, tap1On = true, tap2On = true;
    double delay1 = 1.0, delay2 = 1.0;
    float wet = 0.5f, dry = 0.5f, feedback1 = 0.5f, feedback2 = 0.5f;
    float gain1Left = 1.0f, gain1Right = 0.0f, gain2Left = 0.0f, gain2Right = 1.0f;
};

/** The four delay lines as the routings use them. */
struct DelayLines
{
    DelayBuffer& left1;
    DelayBuffer& right1;
    DelayBuffer& left2;
    DelayBuffer& right2;
};

/** Runs one block through the two taps, "Dual" or "Ping-Pong" as the values say, in place:
    left and right hold the input on entry and the output on return. The lines must be prepared.

    The loop works on groups of four frames where it can; it must equal, within float rounding,
    the plain per-frame signal flow that tests/ReferenceDelay.h writes out (the processing tests
    compare the two). A sample that is not a finite number never stays in a line. */
void processDelayBlock (const BlockCoefficients& values, DelayLines lines, float* left, float* right, int numFrames) noexcept;
