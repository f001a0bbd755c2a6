#pragma once

#include "LockedString.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace olva
{
/** The presets of one processor: loads a preset file into it, saves its state as one, deletes
    one, lists the preset folder, and knows the current preset, which the processor's state keeps.
    The window's preset commands and olva-render both go through it, so a preset is loaded,
    saved and deleted one way.

    It knows its processor only as the state it saves and restores, so the processor holds the
    service and the service nothing of the processor's. */
class PresetService
{
public:
    /** The state the presets hold: written as a host's state block, and restored from one (true
        when the block held a parameter tree). */
    struct State
    {
        std::function<void (juce::MemoryBlock&)> write;
        std::function<bool (const void* data, int size)> restore;
    };

    explicit PresetService (State ownersState) : state (std::move (ownersState)) {}

    /** What loading a file did. */
    enum class Loaded
    {
        nothing,        // the file could not be read; nothing changed
        noParameters,   // the file was read, but holds no parameter tree: no parameter changed
        parameters,
    };

    /** What loading a file did, and why nothing was loaded when that is so: "no such file", "it
        is a folder", "it is 2000000 bytes, larger than a preset file can be (1048576 bytes)". */
    struct LoadResult
    {
        Loaded loaded;
        juce::String problem;
    };

    /** Reads the file and restores the processor from its bytes as from a host's state block; a
        file that was read becomes the current preset, even one that changes no parameter. */
    LoadResult load (const juce::File& file);

    /** Writes the processor's state into the file; once written, it becomes the current preset.
        False, with the current preset as it was, when the file could not be written. */
    bool save (const juce::File& file);

    /** Deletes a preset file; the current preset is forgotten when it was that file. False, with
        nothing changed, when the file could not be deleted. */
    bool remove (const juce::File& file);

    /** The preset files of the preset folder, newest first. */
    juce::Array<juce::File> list() const;

    /** The preset folder, made when it is missing. */
    static juce::File folder();

    /** A preset file's extension, without its dot, and the pattern of preset file names. */
    static juce::String extension();
    static juce::String pattern();

    /** The full path of the current preset file, or empty. */
    juce::String currentPath() const { return current; }

    /** The current preset as a restored state names it: empty when it names none. */
    void takeCurrentFromState (const juce::String& path) { current = path; }

private:
    State state;

    // The window uses it on the message thread, and a host may restore the state on another.
    LockedString current;
};
}
