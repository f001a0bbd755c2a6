#include "PresetService.h"
#include "files/FileProblem.h"
#include "presets/PresetFile.h"

namespace olva
{
namespace
{
    /** Why a preset file could not be read. */
    juce::String whyUnreadable (const juce::File& file)
    {
        if (auto problem = fileProblem (file); problem.isNotEmpty())
            return problem;

        if (file.getSize() > PresetFile::maxSize)
            return "it is " + juce::String (file.getSize()) + " bytes, larger than a preset file can be (" + juce::String (PresetFile::maxSize) + " bytes)";

        return "it could not be read";
    }
}

PresetService::LoadResult PresetService::load (const juce::File& file)
{
    const auto block = PresetFile::read (file);

    if (! block)
        return { Loaded::nothing, whyUnreadable (file) };

    const auto restoredParameters = state.restore (block->getData(), (int) block->getSize());
    current = file.getFullPathName();
    return { restoredParameters ? Loaded::parameters : Loaded::noParameters, {} };
}

bool PresetService::save (const juce::File& file)
{
    juce::MemoryBlock block;
    state.write (block);

    if (! PresetFile::write (file, block))
        return false;

    current = file.getFullPathName();
    return true;
}

bool PresetService::remove (const juce::File& file)
{
    if (! file.deleteFile())
        return false;

    if (juce::File (current) == file)
        current.clear();

    return true;
}

juce::Array<juce::File> PresetService::list() const
{
    return PresetFile::list (folder());
}

juce::File PresetService::folder()
{
    return PresetFile::folder();
}

juce::String PresetService::extension()
{
    return PresetFile::extension;
}

juce::String PresetService::pattern()
{
    return "*." + extension();
}
}
