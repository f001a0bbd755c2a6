#include "ChangeSmoother.h"

#include <cmath>

namespace
{
/** A sample that is not a finite number never stays in a line or leaves the plug-in. */
float finite (float sample) noexcept
{
    return std::isfinite (sample) ? sample : 0.0f;
}
}

ChangeSmoother::Gains ChangeSmoother::gainsOf (const BlockCoefficients& v) noexcept
{
    return { v.wet, v.feedback1, v.feedback2, v.gain1Left, v.gain1Right, v.gain2Left, v.gain2Right };
}

void ChangeSmoother::startAt (const BlockCoefficients& values, double sampleRate) noexcept
{
    target = values;
    gains = gainsOf (values);
    gainFramesLeft = 0;
    tap1 = { values.delay1, values.delay1, 0, values.tap1On ? 1.0f : 0.0f, values.tap1On };
    tap2 = { values.delay2, values.delay2, 0, values.tap2On ? 1.0f : 0.0f, values.tap2On };
    dual = values.dual;
    settled = true;
    transitionFrames = juce::jmax (1, juce::roundToInt (transitionSeconds * sampleRate));
    frameShare = 1.0f / (float) transitionFrames;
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
    const auto tapHasArrived = [] (const Tap& tap, bool on, double delay) {
        return tap.crossFadeLeft == 0 && (on ? tap.level == 1.0f && tap.delay == delay : tap.level == 0.0f);
    };

    return gainFramesLeft == 0 && dual == target.dual && tapHasArrived (tap1, target.tap1On, target.delay1)
           && tapHasArrived (tap2, target.tap2On, target.delay2);
}

int ChangeSmoother::process (DelayLines lines, float* left, float* right, int numFrames) noexcept
{
    for (int i = 0; i < numFrames; ++i)
    {
        if (hasArrived())
        {
            settled = true;
            return i;
        }

        step();
        frame (lines, left[i], right[i]);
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
    if (dual != target.dual && tap1.level == 0.0f && tap2.level == 0.0f)
        dual = target.dual;

    const auto routingArrived = dual == target.dual;
    stepTap (tap1, target.tap1On && routingArrived, target.delay1);
    stepTap (tap2, target.tap2On && routingArrived, target.delay2);
}

void ChangeSmoother::stepTap (Tap& tap, bool on, double delay) noexcept
{
    const auto wanted = on ? 1.0f : 0.0f;

    // A silent tap starts where it is wanted: there is nothing to cross-fade from.
    if (! tap.running && on)
    {
        tap.delay = delay;
        tap.crossFadeLeft = 0;
    }

    // A tap fading out runs through the frame in which it falls silent, so that its lines move
    // for as many frames as a fade lasts, whichever way it goes.
    tap.running = tap.level > 0.0f || on;
    tap.level = wanted > tap.level ? juce::jmin (wanted, tap.level + frameShare) : juce::jmax (wanted, tap.level - frameShare);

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

float ChangeSmoother::read (const DelayBuffer& line, const Tap& tap) const noexcept
{
    const auto now = line.read (tap.delay);

    if (tap.crossFadeLeft == 0)
        return now;

    // Linear: both heads read the same line, so the fade neither dips nor bends the pitch.
    const auto before = line.read (tap.fadingFrom);
    const auto share = (float) tap.crossFadeLeft * frameShare;
    return now + share * (before - now);
}

void ChangeSmoother::frame (DelayLines lines, float& left, float& right) const noexcept
{
    // The per-sample formulas of the block loop, with this frame's values; at a tap's full level
    // and with no cross-fade they are those formulas exactly. A tap fading in or out fades what
    // it writes as well as what it plays: a line that starts or stops being fed mid-wave would
    // otherwise play that step back one delay later.
    const auto [wet, feedback1, feedback2, gain1Left, gain1Right, gain2Left, gain2Right] = gains;
    const auto inL = left, inR = right;
    auto wetL = 0.0f, wetR = 0.0f;

    if (dual)
    {
        const auto a = tap1.running ? read (lines.left1, tap1) : 0.0f;
        const auto r = tap2.running ? read (lines.right2, tap2) : 0.0f;
        const auto heardA = a * tap1.level, heardR = r * tap2.level;
        wetL = heardR * gain2Left + heardA * gain1Left;
        wetR = heardR * gain2Right + heardA * gain1Right;

        if (tap1.running)
            lines.left1.write (finite ((a * feedback1 + inL) * tap1.level));

        if (tap2.running)
            lines.right2.write (finite ((r * feedback2 + inR) * tap2.level));
    }
    else
    {
        if (tap1.running)
        {
            const auto a = read (lines.left1, tap1), b = read (lines.right1, tap1);
            const auto heardA = a * tap1.level, heardB = b * tap1.level;
            wetL = heardB * gain2Left + heardA * gain1Left;
            wetR = heardB * gain2Right + heardA * gain1Right;
            lines.left1.write (finite ((b * feedback1 + inL) * tap1.level));
            lines.right1.write (finite (a * feedback1 * tap1.level));
        }

        if (tap2.running)
        {
            const auto c = read (lines.left2, tap2), r = read (lines.right2, tap2);
            const auto heardC = c * tap2.level, heardR = r * tap2.level;
            wetL = (heardR * gain2Left + heardC * gain1Left) + wetL;
            wetR = (heardR * gain2Right + heardC * gain1Right) + wetR;
            lines.right2.write (finite ((c * feedback2 + inR) * tap2.level));
            lines.left2.write (finite (r * feedback2 * tap2.level));
        }
    }

    left = finite ((1.0f - wet) * inL + wet * wetL);
    right = finite ((1.0f - wet) * inR + wet * wetR);
}
