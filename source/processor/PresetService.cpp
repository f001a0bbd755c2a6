#include "PresetService.h"
#include "OlvaAudioProcessor.h"
#include "presets/PresetFile.h"

namespace olva
{
PresetService::Loaded PresetService::load (const juce::File& file)
{
    const auto block = PresetFile::read (file);

    if (! block)
        return Loaded::nothing;

    const auto restoredParameters = processor.restoreState (block->getData(), (int) block->getSize());
    processor.updateHostDisplay();
    currentFile = file.getFullPathName();
    return restoredParameters ? Loaded::parameters : Loaded::noParameters;
}

bool PresetService::save (const juce::File& file)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);

    if (! PresetFile::write (file, block))
        return false;

    currentFile = file.getFullPathName();
    return true;
}

juce::Array<juce::File> PresetService::list() const
{
    return PresetFile::list (PresetFile::folder());
}
}
