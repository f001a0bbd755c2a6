#pragma once

#include "DelayRouting.h"

#include <array>

/** Carries the delay from one block's values to the next without a jump, so that automation and
    a turned knob never click. The gains (dry/wet, the feedbacks, the pan gains) ramp sample by
    sample; a tap whose delay time changes cross-fades from its old read position to the new one,
    so the pitch never bends; a tap switched on or off fades in or out what it plays and what it
    feeds its lines, and a change of routing fades both taps out, switches, and fades them in again.

    While something moves, process() runs the block frame by frame, as the plain per-sample
    formulas do, with the values of each frame. Once everything has arrived, the values are
    exactly the block's, and the block loop (processDelayBlock) runs the rest with them: a block
    whose values hold still is not touched at all. Used on the audio thread only; never allocates.
*/
class ChangeSmoother
{
public:
    /** How long a ramp, a cross-fade or a fade takes, the same at every sample rate. */
    static constexpr double transitionSeconds = 0.02;

    /** Takes the values as they are, with nothing to move from, as after prepareToPlay. */
    void startAt (const BlockCoefficients& values, double sampleRate) noexcept;

    /** The values the next frames move towards. A ramp under way goes on from where it is, and a
        delay time that changes during a cross-fade is faded to once that cross-fade has ended. */
    void moveTowards (const BlockCoefficients& values) noexcept;

    /** True when every value has arrived: the block loop can run the whole block. */
    bool isSettled() const noexcept { return settled; }

    /** Runs frames from the start of the block while anything moves, and returns how many it ran;
        the rest belong to the block loop, with the values given last. The lines must be prepared
        whenever a tap is on. */
    int process (DelayLines lines, float* left, float* right, int numFrames) noexcept;

private:
    /** wet, feedback1, feedback2, gain1Left, gain1Right, gain2Left, gain2Right. */
    using Gains = std::array<float, 7>;
    static Gains gainsOf (const BlockCoefficients& values) noexcept;

    /** One tap as it sounds now. */
    struct Tap
    {
        double delay = 1.0;        // where it reads, or is fading to
        double fadingFrom = 1.0;   // where it read before, while a cross-fade runs
        int crossFadeLeft = 0;     // frames until only delay is heard
        float level = 1.0f;        // its share of the wet signal: 0 off, 1 on
        bool running = true;       // its lines are read and written
    };

    bool hasArrived() const noexcept;
    void step() noexcept;
    void stepTap (Tap& tap, bool on, double delay) noexcept;
    float read (const DelayBuffer& line, const Tap& tap) const noexcept;
    void frame (DelayLines lines, float& left, float& right) const noexcept;

    BlockCoefficients target;
    Gains gains {}, gainSteps {};
    int gainFramesLeft = 0;
    Tap tap1, tap2;
    bool dual = true;   // the routing in use
    bool settled = true;
    int transitionFrames = 1;
    float frameShare = 1.0f;   // 1 / transitionFrames
};
