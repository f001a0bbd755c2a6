#include "Instance.h"

namespace olva::lv2
{
const LV2_Descriptor& juceDescriptor()
{
    static const auto* descriptor = juceLv2Descriptor (0);
    return *descriptor;
}

Instance& instanceOf (LV2_Handle handle)
{
    return *static_cast<Instance*> (handle);
}

std::vector<juce::RangedAudioParameter*> rangedParametersOf (juce::AudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> ranged;

    for (auto* parameter : processor.getParameters())
    {
        auto* withRange = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (withRange == nullptr)
            return {};

        ranged.push_back (withRange);
    }

    return ranged;
}

float plainValueOf (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}
}
