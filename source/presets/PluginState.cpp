// The plug-in's whole persistent state, and the whole content of a preset file:
// the parameter tree as XML with the current preset's path on its root, wrapped
// in JUCE's binary XML block ("VC2!", a length, the text, a zero byte).

#include "processor/OlvaAudioProcessor.h"

namespace
{
const juce::Identifier presetFileAttribute { "currentPresetFile" };

/** False when the block's text, framed as the framework frames it, is not valid UTF-8. JUCE's
    strings and XML reader step over a multi-byte sequence without looking for the end of the
    text, so a broken sequence would make them read past the block. */
bool textIsValidUtf8 (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    return length <= 0
        || juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));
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
    if (! textIsValidUtf8 (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // The path is taken even from a document whose parameters do not fit.
    currentPresetFile = xml->getStringAttribute (presetFileAttribute);

    if (xml->hasTagName (apvts.state.getType()))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}
