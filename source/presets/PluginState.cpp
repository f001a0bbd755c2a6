// The plug-in's whole persistent state, and the whole content of a preset file:
// the parameter tree as XML with the current preset's path on its root, wrapped
// in JUCE's binary XML block ("VC2!", a length, the text, a zero byte).

#include "processor/OlvaAudioProcessor.h"
#include "processor/Utf8.h"

namespace
{
const juce::Identifier presetFileAttribute { "currentPresetFile" };

/** True when JUCE's XML reader can safely be given the block's text, framed as the framework
    frames it. Two kinds of text are refused:
    - text that is not valid UTF-8: JUCE's strings and XML reader step over a multi-byte
      sequence without looking for the end of the text, and would read past the block;
    - a comment or processing instruction followed by text: the reader rolls back to before it,
      skips it again, and never gets further. */
bool isSafeToParse (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return true;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto end = juce::jmin (sizeInBytes - 8, length);

    if (! isWellFormedUtf8 (text, end))
        return false;

    for (int i = 1; i < end && text[i] != 0; ++i)
    {
        const auto closesComment = text[i] == '>' && i >= 2 && text[i - 1] == '-' && text[i - 2] == '-';
        const auto closesInstruction = text[i] == '>' && text[i - 1] == '?';

        if (closesComment || closesInstruction)
        {
            auto next = i + 1;
            while (next < end && juce::CharacterFunctions::isWhitespace (text[next]))
                ++next;

            if (next < end && text[next] != 0 && text[next] != '<')
                return false;
        }
    }

    return true;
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
    if (! isSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr)
        return;

    // The path is taken even from a document whose parameters do not fit.
    currentPresetFile = xml->getStringAttribute (presetFileAttribute);

    if (xml->hasTagName (apvts.state.getType()))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}
