#include "FactoryPresets.h"

#include "OlvaAudioProcessor.h"

namespace olva
{
namespace
{
    // The choices by index: mode 0 "Ping-Pong", 1 "Dual"; notes 0 "1", 1 "1/2", 2 "1/4", 3 "1/8",
    // 4 "1/16", 5 "1/32"; subdivisions 0 "Straight", 1 "Dot", 2 "Triplet", 3 "None".
    constexpr float pingPong = 0.0f, dual = 1.0f;
    constexpr float half = 1.0f, quarter = 2.0f, eighth = 3.0f;
    constexpr float straight = 0.0f, dot = 1.0f, triplet = 2.0f, none = 3.0f;

    /** A processor with the preset's settings. */
    std::unique_ptr<OlvaAudioProcessor> processorWith (const FactoryPreset& preset)
    {
        auto processor = std::make_unique<OlvaAudioProcessor>();

        for (const auto& [id, value] : preset.settings)
        {
            auto* parameter = processor->apvts.getParameter (id);
            jassert (parameter != nullptr);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        return processor;
    }
}

juce::MemoryBlock FactoryPreset::stateBlock() const
{
    juce::MemoryBlock block;
    processorWith (*this)->getStateInformation (block);
    return block;
}

std::vector<float> FactoryPreset::plainValues() const
{
    const auto processor = processorWith (*this);
    std::vector<float> values;

    for (auto* parameter : processor->getParameters())
    {
        const auto& ranged = dynamic_cast<const juce::RangedAudioParameter&> (*parameter);
        values.push_back (ranged.convertFrom0to1 (ranged.getValue()));
    }

    return values;
}

// clang-format off
const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> presets {
        { "Slapback", "one quick repeat on each side, as on a rockabilly vocal",
          { { ids::sync, 0 }, { ids::mode, dual }, { ids::time1, 110 }, { ids::time2, 125 }, { ids::subdiv1, straight }, { ids::subdiv2, straight },
            { ids::fb1, 10 }, { ids::fb2, 10 }, { ids::pan1, -40 }, { ids::pan2, 40 }, { ids::dryWet, 35 } } },
        { "Dotted Eighth", "the rhythmic guitar echo on a dotted eighth note, in the middle",
          { { ids::mode, dual }, { ids::note1, eighth }, { ids::subdiv1, dot }, { ids::fb1, 40 }, { ids::pan1, 0 }, { ids::subdiv2, none }, { ids::dryWet, 35 } } },
        { "Wide Ping-Pong", "eighths and quarters bouncing from one side to the other",
          { { ids::mode, pingPong }, { ids::note1, eighth }, { ids::subdiv1, straight }, { ids::note2, quarter }, { ids::subdiv2, straight },
            { ids::fb1, 45 }, { ids::fb2, 45 }, { ids::dryWet, 40 } } },
        { "Dub Echo", "repeats that keep coming, on a dotted quarter and a half note",
          { { ids::mode, dual }, { ids::note1, quarter }, { ids::subdiv1, dot }, { ids::fb1, 80 }, { ids::note2, half }, { ids::subdiv2, straight },
            { ids::fb2, 70 }, { ids::pan1, -60 }, { ids::pan2, 60 }, { ids::dryWet, 45 } } },
        { "Triplet Bounce", "eighth-note triplets bouncing between the sides",
          { { ids::mode, pingPong }, { ids::note1, eighth }, { ids::subdiv1, triplet }, { ids::note2, eighth }, { ids::subdiv2, triplet },
            { ids::fb1, 50 }, { ids::fb2, 50 }, { ids::dryWet, 40 } } },
        { "Short Doubler", "two short taps left and right, a second voice without an echo",
          { { ids::sync, 0 }, { ids::mode, dual }, { ids::time1, 18 }, { ids::time2, 27 }, { ids::subdiv1, straight }, { ids::subdiv2, straight },
            { ids::fb1, 0 }, { ids::fb2, 0 }, { ids::dryWet, 50 } } },
        { "Ambient Wash", "long repeats at high feedback that blur into a wash",
          { { ids::sync, 0 }, { ids::mode, pingPong }, { ids::time1, 750 }, { ids::time2, 1125 }, { ids::subdiv1, straight }, { ids::subdiv2, straight },
            { ids::fb1, 85 }, { ids::fb2, 85 }, { ids::dryWet, 55 } } },
        { "Quarter Echo", "one tap on the beat, at a mix that sits behind the dry sound",
          { { ids::mode, dual }, { ids::note1, quarter }, { ids::subdiv1, straight }, { ids::fb1, 35 }, { ids::pan1, 0 }, { ids::subdiv2, none }, { ids::dryWet, 30 } } },
    };

    return presets;
}
// clang-format on
}
