#pragma once

#include "LockedString.h"

#include <juce_core/juce_core.h>

namespace olva
{
class OlvaAudioProcessor;

/** The presets of one processor: loads a preset file into it, saves its state as one, lists the
    preset folder and knows the current preset, which the processor's state keeps. The editor's
    preset bar and olva-render both go through it, so a preset is loaded one way. */
class PresetService
{
public:
    explicit PresetService (OlvaAudioProcessor& owner) : processor (owner) {}

    /** What loading a file did. */
    enum class Loaded
    {
        nothing,        // the file could not be read; nothing changed
        noParameters,   // the file was read, but holds no parameter tree: no parameter changed
        parameters,
    };

    /** Reads the file and restores the processor from its bytes as from a host's state block; a
        file that was read becomes the current preset, even one that changes no parameter. */
    Loaded load (const juce::File& file);

    /** Writes the processor's state into the file; once written, it becomes the current preset.
        False, with the current preset as it was, when the file could not be written. */
    bool save (const juce::File& file);

    /** The preset files of the preset folder, newest first. */
    juce::Array<juce::File> list() const;

    /** The full path of the current preset file, or empty. The editor uses it on the message
        thread, and a host may restore the state on another thread. */
    LockedString currentFile;

private:
    OlvaAudioProcessor& processor;
};
}
