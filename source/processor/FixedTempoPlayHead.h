#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace olva
{
/** A play head that tells the processor one tempo, or none, as a host that is not playing does:
    what olva-render and the tests run the processor with. */
struct FixedTempoPlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;

        if (bpm)
            info.setBpm (*bpm);

        return info;
    }
};
}
