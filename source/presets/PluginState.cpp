// The plug-in's whole persistent state, and the whole content of a preset file:
// the parameter tree as XML with the current preset's path on its root, wrapped
// in JUCE's binary XML block ("VC2!", a length, the text, a zero byte).

#include "processor/OlvaAudioProcessor.h"

namespace
{
const juce::Identifier presetFileAttribute { "currentPresetFile" };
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
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // The path is taken even from a document whose parameters do not fit.
    currentPresetFile = xml->getStringAttribute (presetFileAttribute);

    if (xml->hasTagName (apvts.state.getType()))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}
