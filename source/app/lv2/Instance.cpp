#include "Instance.h"

#include <algorithm>

namespace olva::lv2
{
const LV2_Descriptor& juceDescriptor()
{
    static const auto* descriptor = juceLv2Descriptor (0);
    return *descriptor;
}

LV2_URID OwnUridMap::mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    auto& self = *static_cast<OwnUridMap*> (handle);
    const std::lock_guard<std::mutex> hold (self.lock);
    const auto found = std::find (self.uris.begin(), self.uris.end(), uri);

    if (found != self.uris.end())
        return (LV2_URID) (found - self.uris.begin()) + 1;

    self.uris.emplace_back (uri);
    return (LV2_URID) self.uris.size();
}

Instance& instanceOf (LV2_Handle handle)
{
    return *static_cast<Instance*> (handle);
}

void makeOwnSequences (Instance& instance, LV2_URID sequenceType) noexcept
{
    instance.sequenceType = sequenceType;
    auto* emptyIn = reinterpret_cast<LV2_Atom_Sequence*> (instance.emptyIn.data());
    emptyIn->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
    emptyIn->body = { 0, 0 };
    emptyOwnOutput (instance);
}

void connectControlSequences (Instance& instance) noexcept
{
    const auto& juce = juceDescriptor();
    juce.connect_port (instance.juce, controlInPort,
                       instance.controlIn != nullptr ? const_cast<LV2_Atom_Sequence*> (instance.controlIn) : (LV2_Atom_Sequence*) instance.emptyIn.data());
    juce.connect_port (instance.juce, controlOutPort, instance.controlOut != nullptr ? (void*) instance.controlOut : (void*) instance.scratchOut.data());
}

void emptyOwnOutput (Instance& instance) noexcept
{
    reinterpret_cast<LV2_Atom_Sequence*> (instance.scratchOut.data())->atom = { (uint32_t) (ownOutputBytes - sizeof (LV2_Atom)), 0 };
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
