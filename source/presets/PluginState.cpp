#include "PluginState.h"
#include "GuardedReader.h"

#include <cmath>

namespace olva
{
namespace
{
    const juce::Identifier presetFileAttribute { "currentPresetFile" };

    /** The document as the parameter tree will keep it: the root with the preset path, and for each
    parameter the first child that names it, with its value; nothing else. Whatever else a document
    from outside carries would otherwise be kept in the tree and written back at every save: eighty
    thousand attributes make each save take half a minute. */
    std::unique_ptr<juce::XmlElement> keepOnlyWhatOlvaKnows (const juce::XmlElement& document, const juce::AudioProcessorValueTreeState& apvts)
    {
        auto kept = std::make_unique<juce::XmlElement> (document.getTagName());

        if (document.hasAttribute (presetFileAttribute))
            kept->setAttribute (presetFileAttribute, document.getStringAttribute (presetFileAttribute));

        juce::StringArray seen;

        // Every child counts, whatever its tag: the parameter tree finds its values by "id" alone.
        for (auto* param : document.getChildIterator())
        {
            const auto id = param->getStringAttribute ("id");

            if (apvts.getParameter (id) == nullptr || seen.contains (id))
                continue;

            seen.add (id);
            auto* child = kept->createNewChildElement (param->getTagName());
            child->setAttribute ("id", id);

            if (param->hasAttribute ("value"))
                child->setAttribute ("value", param->getStringAttribute ("value"));
        }

        return kept;
    }

    /** Gives every PARAM whose value is not a finite number, read as the parameter tree reads it,
    the value its parameter has now, so that the parameter keeps it. Such a value would reach the
    audio path unchecked: JUCE's clamping lets NaN through. */
    void replaceValuesThatAreNotNumbers (juce::XmlElement& document, const juce::AudioProcessorValueTreeState& apvts)
    {
        for (auto* param : document.getChildIterator())
        {
            const auto value = (float) param->getStringAttribute ("value").getDoubleValue();

            if (std::isfinite (value))
                continue;

            if (auto* current = apvts.getRawParameterValue (param->getStringAttribute ("id")))
                param->setAttribute ("value", current->load());
            else
                param->removeAttribute ("value");
        }
    }
}

void PluginState::write (const juce::ValueTree& parameters, const juce::String& presetPath, juce::MemoryBlock& destination)
{
    if (auto xml = parameters.createXml())
    {
        xml->setAttribute (presetFileAttribute, presetPath);
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    }
}

std::optional<PluginState::Restored> PluginState::read (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& apvts)
{
    const auto xml = GuardedReader::parseStateBlock (data, sizeInBytes);

    if (xml == nullptr)
        return {};

    Restored restored { xml->getStringAttribute (presetFileAttribute), {} };

    if (xml->hasTagName (apvts.state.getType()))
    {
        const auto kept = keepOnlyWhatOlvaKnows (*xml, apvts);
        replaceValuesThatAreNotNumbers (*kept, apvts);
        restored.parameters = juce::ValueTree::fromXml (*kept);
    }

    return restored;
}
}
