// The plug-in's whole persistent state, and the whole content of a preset file:
// the parameter tree as XML with the current preset's path on its root, wrapped
// in JUCE's binary XML block ("VC2!", a length, the text, a zero byte).

#include "processor/OlvaAudioProcessor.h"
#include "PresetFile.h"

#include <cmath>

namespace
{
const juce::Identifier presetFileAttribute { "currentPresetFile" };

/** Gives every PARAM whose value is not a finite number, read as the parameter tree reads it,
    the value its parameter has now, so that the parameter keeps it. Such a value would reach the
    audio path unchecked: JUCE's clamping lets NaN through. */
void keepValuesThatAreNotNumbers (juce::XmlElement& document, const juce::AudioProcessorValueTreeState& apvts)
{
    // Every child counts, whatever its tag: the parameter tree finds its values by "id" alone.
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

void OlvaAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (auto xml = state.createXml())
    {
        xml->setAttribute (presetFileAttribute, currentPresetFile);
        copyXmlToBinary (*xml, destData);
    }
}

void OlvaAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = PresetFile::parseStateBlock (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // The path is taken even from a document whose parameters do not fit.
    currentPresetFile = xml->getStringAttribute (presetFileAttribute);

    if (xml->hasTagName (apvts.state.getType()))
    {
        keepValuesThatAreNotNumbers (*xml, apvts);
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
    }
}
