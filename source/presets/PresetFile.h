#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Preset files on disk: the preset folder, and reading, writing and listing the files in it. What
    the bytes hold is read through GuardedReader. */
namespace olva::PresetFile
{
/** The extension of a preset file, without its dot. */
inline constexpr const char* extension = "olva";

/** The largest preset file that is read: a state block is a few kilobytes. */
inline constexpr juce::int64 maxSize = 1 << 20;

/** The preset folder, "olva presets" in the user's documents folder, made when it is missing. */
juce::File folder();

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
