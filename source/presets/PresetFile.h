#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** Preset files and state blocks as bytes from outside: every caller that turns such bytes into
    a document (the host's state block, the preset selector, the Load and Save commands and
    olva-render) goes through these functions, so each check lives here once. */
namespace PresetFile
{
/** The extension of a preset file, without its dot. */
inline constexpr const char* extension = "olva";

/** The largest preset file that is read: a state block is a few kilobytes. */
inline constexpr juce::int64 maxSize = 1 << 20;

/** The deepest nesting of elements that a document from outside may have. Olva's own state is
    two levels deep, the app's settings file three. */
inline constexpr int maxDepth = 64;

/** True when JUCE's XML reader can be given the text safely: valid UTF-8, nested no deeper than
    maxDepth, and no markup the reader would loop on. Looks at length bytes or up to a zero byte. */
bool isSafeToParse (const char* text, int length);

/** The document inside a state block ("VC2!", a length, the text, a zero byte), or nothing when
    the bytes are no block JUCE's XML reader can be given safely: too short, not the magic, a
    length of 0 or less, or text that isSafeToParse refuses. */
std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes);

/** True when the bytes are a state block whose document is the parameter tree (PluginState::treeType). */
bool holdsParameterTree (const juce::MemoryBlock& block);

/** The whole content of a preset file. Only a regular file of at most maxSize bytes is read:
    anything else (a folder, a FIFO, a device, a missing or unreadable file) gives nothing, and
    is never opened in a way that could block. */
std::optional<juce::MemoryBlock> read (const juce::File& file);

/** Writes the bytes into the file through a temporary file beside it that replaces the file only
    once every byte is on disk. Returns false, leaving any old file as it was, when any step fails. */
bool write (const juce::File& file, const juce::MemoryBlock& block);

/** The preset files directly inside folder: regular files named "*.olva" (any case), newest
    first. Names that are not valid UTF-8 text are skipped. */
juce::Array<juce::File> list (const juce::File& folder);
}
