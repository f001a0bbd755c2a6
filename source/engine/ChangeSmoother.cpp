#include "ChangeSmoother.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace olva
{
ChangeSmoother::Gains ChangeSmoother::gainsOf (const BlockCoefficients& v) noexcept
{
    return { v.wet, v.feedback1, v.feedback2, v.gain1Left, v.gain1Right, v.gain2Left, v.gain2Right };
}

void ChangeSmoother::startAt (const BlockCoefficients& values, double sampleRate) noexcept
{
    transitionFrames = std::max (1, (int) std::lrint (transitionSeconds * sampleRate));
    frameShare = 1.0f / (float) transitionFrames;
    target = values;
    gains = gainsOf (values);
    gainFramesLeft = 0;
    tap1 = { values.delay1, values.delay1, 0, wantedLevelFrames (values.tap1On), values.tap1On };
    tap2 = { values.delay2, values.delay2, 0, wantedLevelFrames (values.tap2On), values.tap2On };
    dual = values.dual;
    settled = true;
}

void ChangeSmoother::moveTowards (const BlockCoefficients& values) noexcept
{
    target = values;
    settled = false;
    const auto targetGains = gainsOf (values);

    if (targetGains == gains)
    {
        gainFramesLeft = 0;
        return;
    }

    // From where the gains stand now, so a ramp under way never jumps.
    for (size_t i = 0; i < gains.size(); ++i)
        gainSteps[i] = (targetGains[i] - gains[i]) * frameShare;

    gainFramesLeft = transitionFrames;
}

bool ChangeSmoother::hasArrived() const noexcept
{
    const auto tapHasArrived = [this] (const Tap& tap, bool on, double delay) {
        return tap.crossFadeLeft == 0 && tap.levelFrames == wantedLevelFrames (on) && (! on || tap.delay == delay);
    };

    return gainFramesLeft == 0 && dual == target.dual && tapHasArrived (tap1, target.tap1On, target.delay1)
           && tapHasArrived (tap2, target.tap2On, target.delay2);
}

// Flattened: the steps of a run are small, and calls to each cost more than they do.
[[gnu::flatten]] int ChangeSmoother::process (const DelayLines& lines, float* left, float* right, int numFrames) noexcept
{
    for (int done = 0; done < numFrames;)
    {
        if (hasArrived())
        {
            settled = true;
            return done;
        }

        // This frame's values, then as many frames after it as move on in the same straight lines.
        step();
        const auto frames = std::min (numFrames - done, framesMovingAsThisOne());
        const auto tap1On = tapIsOn (target.tap1On), tap2On = tapIsOn (target.tap2On);

        MovingCoefficients values;
        values.dual = dual;
        values.tap1 = movingTap (tap1, tap1On);
        values.tap2 = movingTap (tap2, tap2On);
        values.crossFading = (tap1.running && tap1.crossFadeLeft > 0) || (tap2.running && tap2.crossFadeLeft > 0);

        const auto ramp = [this] (size_t i) { return Ramp { gains[i], gainFramesLeft > 0 ? gainSteps[i] : 0.0f }; };
        values.wet = ramp (0);
        values.feedback1 = ramp (1);
        values.feedback2 = ramp (2);
        values.gain1Left = ramp (3);
        values.gain1Right = ramp (4);
        values.gain2Left = ramp (5);
        values.gain2Right = ramp (6);

        processMovingFrames (values, lines, left + done, right + done, frames);
        skip (frames - 1);
        done += frames;
    }

    return numFrames;
}

void ChangeSmoother::step() noexcept
{
    if (gainFramesLeft > 0)
    {
        // The last step lands on the values exactly, whatever the rounding of the steps before.
        if (--gainFramesLeft == 0)
            gains = gainsOf (target);
        else
            for (size_t i = 0; i < gains.size(); ++i)
                gains[i] += gainSteps[i];
    }

    // A new routing waits until both taps are silent: the lines they share are fed differently.
    if (dual != target.dual && tap1.levelFrames == 0 && tap2.levelFrames == 0)
        dual = target.dual;

    stepTap (tap1, tapIsOn (target.tap1On), target.delay1);
    stepTap (tap2, tapIsOn (target.tap2On), target.delay2);
}

void ChangeSmoother::stepTap (Tap& tap, bool on, double delay) noexcept
{
    // A silent tap starts where it is wanted: there is nothing to cross-fade from.
    if (! tap.running && on)
    {
        tap.delay = delay;
        tap.crossFadeLeft = 0;
    }

    // A tap fading out runs through the frame in which it falls silent, so that its lines move
    // for as many frames as a fade lasts, whichever way it goes.
    tap.running = tap.levelFrames > 0 || on;
    tap.levelFrames += levelDirection (tap, on);

    if (tap.crossFadeLeft > 0)
    {
        --tap.crossFadeLeft;
    }
    else if (tap.delay != delay)
    {
        // Less than a sample (a host's tempo jitter, say) is taken at once: nothing to hear.
        if (tap.running && std::abs (delay - tap.delay) >= 1.0)
        {
            tap.fadingFrom = tap.delay;
            tap.crossFadeLeft = transitionFrames - 1;
        }

        tap.delay = delay;
    }
}

int ChangeSmoother::framesMovingAsThisOne() const noexcept
{
    // The routing switches in the next frame.
    if (dual != target.dual && tap1.levelFrames == 0 && tap2.levelFrames == 0)
        return 1;

    // The gains land on their values exactly in the frame after the last one that steps.
    auto frames = gainFramesLeft > 0 ? gainFramesLeft : INT_MAX;
    frames = std::min (frames, tapFramesMovingAsThisOne (tap1, tapIsOn (target.tap1On), target.delay1));
    frames = std::min (frames, tapFramesMovingAsThisOne (tap2, tapIsOn (target.tap2On), target.delay2));

    // Nothing moves on: the next frame may find everything arrived.
    return frames == INT_MAX ? 1 : frames;
}

int ChangeSmoother::tapFramesMovingAsThisOne (const Tap& tap, bool on, double delay) const noexcept
{
    // The tap starts or stops running in the next frame.
    if (tap.running != (tap.levelFrames > 0 || on))
        return 1;

    // A fade lands on silence or on the full level exactly, in a frame of its own.
    const auto wanted = wantedLevelFrames (on);
    auto frames = tap.levelFrames != wanted ? std::abs (wanted - tap.levelFrames) : INT_MAX;

    if (tap.crossFadeLeft > 0)
        frames = std::min (frames, tap.crossFadeLeft);
    else if (tap.delay != delay)
        return 1;   // the next frame starts a cross-fade, or takes the new time at once

    return frames;
}

MovingTap ChangeSmoother::movingTap (const Tap& tap, bool on) const noexcept
{
    const auto levelStep = (float) levelDirection (tap, on) * frameShare;
    const auto level = tap.levelFrames == transitionFrames ? 1.0f : (float) tap.levelFrames * frameShare;
    const auto crossFading = tap.crossFadeLeft > 0;

    return { tap.running, tap.delay, crossFading ? tap.fadingFrom : tap.delay, { level, levelStep }, { (float) tap.crossFadeLeft * frameShare, crossFading ? -frameShare : 0.0f } };
}

void ChangeSmoother::skip (int frames) noexcept
{
    if (frames <= 0)
        return;

    if (gainFramesLeft > 0)
    {
        gainFramesLeft -= frames;

        for (size_t i = 0; i < gains.size(); ++i)
            gains[i] += (float) frames * gainSteps[i];
    }

    skipTap (tap1, tapIsOn (target.tap1On), frames);
    skipTap (tap2, tapIsOn (target.tap2On), frames);
}

void ChangeSmoother::skipTap (Tap& tap, bool on, int frames) const noexcept
{
    tap.levelFrames += levelDirection (tap, on) * frames;

    if (tap.crossFadeLeft > 0)
        tap.crossFadeLeft -= frames;
}
}
