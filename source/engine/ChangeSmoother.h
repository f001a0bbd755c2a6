#pragma once

#include "DelayRouting.h"

#include <array>

namespace olva
{
/** Carries the delay from one block's values to the next without a jump, so that automation and
    a turned knob never click. The gains (dry/wet, the feedbacks, the pan gains) ramp linearly; a
    tap whose delay time changes cross-fades linearly from its old read position to the new one,
    so the pitch never bends; a tap switched on or off fades in or out what it plays and what it
    feeds its lines, and a change of routing fades both taps out, switches, and fades them in again.

    While something moves, process() runs the block in runs of frames in which every value moves
    in a straight line, each run through the block loop's signal flow (processMovingFrames). Once
    everything has arrived, the values are exactly the block's, and the block loop
    (processDelayBlock) runs the rest with them: a block whose values hold still is not touched at
    all. Used on the audio thread only; never allocates.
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
    int process (const DelayLines& lines, float* left, float* right, int numFrames) noexcept;

private:
    /** wet, feedback1, feedback2, gain1Left, gain1Right, gain2Left, gain2Right. */
    using Gains = std::array<float, 7>;
    static Gains gainsOf (const BlockCoefficients& values) noexcept;

    /** One tap as it sounds now. Its level is counted in frames of a fade, so that it lands on
        silence or on its full level exactly. */
    struct Tap
    {
        double delay = 1.0;        // where it reads, or is fading to
        double fadingFrom = 1.0;   // where it read before, while a cross-fade runs
        int crossFadeLeft = 0;     // frames until only delay is heard
        int levelFrames = 0;       // its share of the wet signal, in frames: 0 off, transitionFrames on
        bool running = true;       // its lines are read and written
    };

    bool hasArrived() const noexcept;
    void step() noexcept;
    void stepTap (Tap& tap, bool on, double delay) noexcept;
    int wantedLevelFrames (bool on) const noexcept { return on ? transitionFrames : 0; }
    /** Which way a tap's level moves in a frame: 1 towards on, -1 towards off, 0 when it is there. */
    int levelDirection (const Tap& tap, bool on) const noexcept
    {
        const auto wanted = wantedLevelFrames (on);
        return (int) (wanted > tap.levelFrames) - (int) (wanted < tap.levelFrames);
    }
    bool tapIsOn (bool on) const noexcept { return on && dual == target.dual; }
    int framesMovingAsThisOne() const noexcept;
    int tapFramesMovingAsThisOne (const Tap& tap, bool on, double delay) const noexcept;
    MovingTap movingTap (const Tap& tap, bool on) const noexcept;
    void skip (int frames) noexcept;
    void skipTap (Tap& tap, bool on, int frames) const noexcept;

    BlockCoefficients target;
    Gains gains {}, gainSteps {};
    int gainFramesLeft = 0;
    Tap tap1, tap2;
    bool dual = true;   // the routing in use
    bool settled = true;
    int transitionFrames = 1;
    float frameShare = 1.0f;   // 1 / transitionFrames
};
}
