#pragma once

#include "ProcessorTestAccess.h"
#include "engine/DelayBuffer.h"
#include "processor/OlvaAudioProcessor.h"
#include "engine/TapDelayFormula.h"

#include <cmath>

namespace olva::test
{
/** The delay as the plain per-sample formulas describe it, one DelayBuffer::read
    and write at a time. The processor's faster loop must match it. */
class ReferenceDelay
{
public:
    explicit ReferenceDelay (double rate) : sampleRate (rate)
    {
        for (auto* line : { &l1, &r1, &l2, &r2 })
            line->prepare (sampleRate, 12.0);
    }

    /** Takes over what the processor's lines hold, as after a change that it smoothed: from then
        on, the formulas must give what the processor gives. */
    void adoptLinesOf (OlvaAudioProcessor& processor)
    {
        ProcessorTestAccess access { processor };
        l1 = access.line (0);
        r1 = access.line (1);
        l2 = access.line (2);
        r2 = access.line (3);
    }

    /** Processes one block with the processor's current parameter values and the given tempo. */
    void process (OlvaAudioProcessor& processor, float* left, float* right, int numSamples, int bpm)
    {
        const auto value = [&] (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); };
        const auto tapDelaySeconds = TapDelayFormula::forBlock (value ("sync") > 0.5f, bpm);

        const auto d1 = tapDelaySeconds (juce::roundToInt (value ("note1")), juce::roundToInt (value ("subdiv1")), value ("time1") * 0.001) * sampleRate;
        const auto d2 = tapDelaySeconds (juce::roundToInt (value ("note2")), juce::roundToInt (value ("subdiv2")), value ("time2") * 0.001) * sampleRate;
        const auto w = juce::jlimit (0.0f, 1.0f, value ("drywet") * 0.01f);
        const auto fb1 = juce::jlimit (0.0f, 1.0f, value ("fb1") * 0.01f);
        const auto fb2 = juce::jlimit (0.0f, 1.0f, value ("fb2") * 0.01f);
        const auto p1 = juce::jlimit (-1.0f, 1.0f, value ("pan1") * 0.01f);
        const auto p2 = juce::jlimit (-1.0f, 1.0f, value ("pan2") * 0.01f);
        const auto tap1On = juce::roundToInt (value ("subdiv1")) != 3;
        const auto tap2On = juce::roundToInt (value ("subdiv2")) != 3;
        const auto g1L = std::cos ((p1 + 1.0f) * 0.7853982f), g1R = std::sin ((p1 + 1.0f) * 0.7853982f);
        const auto g2L = std::cos ((p2 + 1.0f) * 0.7853982f), g2R = std::sin ((p2 + 1.0f) * 0.7853982f);
        const auto dual = juce::roundToInt (value ("mode")) == 1;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto inL = left[i], inR = right[i];
            float wetL = 0.0f, wetR = 0.0f;

            if (dual)
            {
                const auto a = tap1On ? l1.read (d1) : 0.0f;
                const auto r = tap2On ? r2.read (d2) : 0.0f;
                wetL = r * g2L + a * g1L;
                wetR = r * g2R + a * g1R;

                if (tap1On) l1.write (a * fb1 + inL);
                if (tap2On) r2.write (r * fb2 + inR);
            }
            else
            {
                if (tap1On)
                {
                    const auto a = l1.read (d1), b = r1.read (d1);
                    wetL = b * g2L + a * g1L;
                    wetR = b * g2R + a * g1R;
                    l1.write (b * fb1 + inL);
                    r1.write (a * fb1);
                }

                if (tap2On)
                {
                    const auto c = l2.read (d2), r = r2.read (d2);
                    wetL = (r * g2L + c * g1L) + wetL;
                    wetR = (r * g2R + c * g1R) + wetR;
                    r2.write (c * fb2 + inR);
                    l2.write (r * fb2);
                }
            }

            left[i] = (1.0f - w) * inL + w * wetL;
            right[i] = (1.0f - w) * inR + w * wetR;
        }
    }

private:
    double sampleRate;
    DelayBuffer l1, r1, l2, r2;
};
}
