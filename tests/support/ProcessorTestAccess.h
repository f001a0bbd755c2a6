#pragma once

#include "processor/OlvaAudioProcessor.h"

namespace olva
{
/** Reaches the processor's delay lines and the state of its smoothing, for tests. */
struct ProcessorTestAccess
{
    OlvaAudioProcessor& p;

    DelayBuffer& line (int index) { return *std::array { &p.delayL1, &p.delayR1, &p.delayL2, &p.delayR2 }[(size_t) index]; }
    bool isSettled() const { return p.smoother.isSettled(); }
};
}
