#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The plug-in's whole persistent state, and the whole content of a preset file: the parameter
    tree as XML with the current preset's path on its root, wrapped in JUCE's binary XML block
    ("VC2!", a length, the text, a zero byte). */
namespace olva::PluginState
{
/** The type of the parameter tree, and so the tag of the state document's root. */
inline constexpr const char* treeType = "PARAMETERS";

/** Writes the parameter tree with the preset path on its root as a state block. */
void write (const juce::ValueTree& parameters, const juce::String& presetPath, juce::MemoryBlock& destination);

/** What a state block restores. */
struct Restored
{
    juce::String presetPath;      // taken even from a document whose parameters do not fit
    juce::ValueTree parameters;   // invalid when the document is no parameter tree
};

/** Reads a state block from outside through the guarded reader, keeping of the document only what
    the parameter tree of apvts knows, with values that are finite numbers. Nothing when the bytes
    are no state block. */
std::optional<Restored> read (const void* data, int sizeInBytes, const juce::AudioProcessorValueTreeState& apvts);
}
