#pragma once

#include "DelayBuffer.h"

namespace olva
{
/** Everything that holds still for one block, worked out by the processor before the loop. */
struct BlockCoefficients
{
    bool dual = true, tap1On = true, tap2On = true;
    double delay1 = 1.0, delay2 = 1.0;
    float wet = 0.5f, dry = 0.5f, feedback1 = 0.5f, feedback2 = 0.5f;
    float gain1Left = 1.0f, gain1Right = 0.0f, gain2Left = 0.0f, gain2Right = 1.0f;
};

/** A value that moves in a straight line across a run of frames: its value at the run's first
    frame, and what it adds each frame after (zero for a value that holds still). */
struct Ramp
{
    float start = 0.0f, step = 0.0f;
};

/** One tap across a run of frames in which something moves. */
struct MovingTap
{
    bool running = true;         // its lines are read and written
    double delay = 1.0;          // where it reads
    double fadingFrom = 1.0;     // where it read before, while it cross-fades
    Ramp level { 1.0f, 0.0f };   // its share of what it plays and feeds its lines: 0 off, 1 on
    Ramp fadingShare;            // the share of the read at fadingFrom, while it cross-fades
};

/** Everything that moves across a run of frames, each value in a straight line: the gains, the
    taps' levels, and the share of a cross-fading tap's old read position. */
struct MovingCoefficients
{
    bool dual = true;
    bool crossFading = false;   // either tap reads at two positions
    MovingTap tap1, tap2;
    Ramp wet, feedback1, feedback2, gain1Left, gain1Right, gain2Left, gain2Right;
};

/** The four delay lines as the routings use them. */
struct DelayLines
{
    DelayBuffer& left1;
    DelayBuffer& right1;
    DelayBuffer& left2;
    DelayBuffer& right2;
};

/** The instructions the routings' loops run on. Each frame goes through the same operations in
    the same order on both, so they give the same output to the bit. */
enum class Instructions
{
    sse2,   // groups of four frames: every x86-64 CPU
    avx2    // groups of eight, where the CPU has AVX2
};

/** What processDelayBlock and processMovingFrames run on: AVX2 where the CPU has it, unless the
    environment says OLVA_SIMD=sse2. Chosen once, when the program or plug-in is loaded. */
Instructions chosenInstructions() noexcept;

/** True when this CPU (and this build) can run the loops on these instructions. */
bool canRun (Instructions instructions) noexcept;

/** Runs one block through the two taps, "Dual" or "Ping-Pong" as the values say, in place:
    left and right hold the input on entry and the output on return. The lines must be prepared.

    The loop works on groups of frames where it can; it must equal, within float rounding,
    the plain per-frame signal flow that tests/support/ReferenceDelay.h writes out (the processing tests
    compare the two). A sample that is not a finite number never stays in a line. */
void processDelayBlock (const BlockCoefficients& values, const DelayLines& lines, float* left, float* right, int numFrames) noexcept;

/** Runs frames in which values move through the same signal flow, each value taken where its
    ramp stands at that frame: a tap's level scales what it plays and what it feeds its lines, and
    a cross-fading tap hears its old read position by its fading share. The lines of every running
    tap must be prepared. */
void processMovingFrames (const MovingCoefficients& values, const DelayLines& lines, float* left, float* right, int numFrames) noexcept;

/** The same two on the given instructions, which canRun() must allow: for comparing them. */
void processDelayBlock (Instructions instructions, const BlockCoefficients& values, const DelayLines& lines, float* left, float* right, int numFrames) noexcept;
void processMovingFrames (Instructions instructions, const MovingCoefficients& values, const DelayLines& lines, float* left, float* right, int numFrames) noexcept;
}
