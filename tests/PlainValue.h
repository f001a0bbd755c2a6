#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace olva::test
{
/** Sets a parameter to a value in the units Olva's parameter `ours` holds (a choice by its index),
    as host automation does: `target` is that parameter, or the same parameter as a host sees it. */
inline void setPlainValue (juce::AudioProcessorParameter& target, const juce::RangedAudioParameter& ours, float plainValue)
{
    target.setValueNotifyingHost (ours.convertTo0to1 (plainValue));
}

inline void setPlainValue (juce::RangedAudioParameter& parameter, float plainValue)
{
    setPlainValue (parameter, parameter, plainValue);
}
}
