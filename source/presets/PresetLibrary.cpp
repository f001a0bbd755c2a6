#include "PresetLibrary.h"

namespace
{
/** The user's documents folder. On Linux, JUCE 7.0.5 takes XDG_DOCUMENTS_DIR from
    ~/.config/user-dirs.dirs even when it is not an absolute path, and then finds it under the
    folder the app happened to be started from. The XDG rules ignore such an entry; so does this,
    reading the file as JUCE does otherwise: the first entry naming an existing folder, or
    ~/Documents. */
juce::File documentsFolder()
{
#if JUCE_LINUX || JUCE_BSD
    juce::StringArray lines;
    juce::File ("~/.config/user-dirs.dirs").readLines (lines);

    for (const auto& line : lines)
    {
        if (! line.trimStart().startsWith ("XDG_DOCUMENTS_DIR"))
            continue;

        const auto path = line.fromFirstOccurrenceOf ("=", false, false).trim().unquoted().replace ("$HOME", juce::File ("~").getFullPathName());

        if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            return juce::File (path);
    }

    return juce::File ("~/Documents");
#else
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
#endif
}
}

juce::File getPresetFolder()
{
    const auto folder = documentsFolder().getChildFile ("olva presets");
    folder.createDirectory();
    return folder;
}
