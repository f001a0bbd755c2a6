// Compiled into the standalone app only. JUCE's standalone wrapper reads its settings file before
// any of Olva's code runs, and trusts it: a "filterState" whose size is negative or absurd makes it
// allocate that much and abort, at every start. This looks at the file first, before the
// wrapper's application object is made, and puts a damaged file aside as "olva.settings.damaged"
// (so nothing the user had is lost), leaving the wrapper a file it can read or none at all.
// The file's text gets the checks every document from outside gets before JUCE's XML reader sees
// it: a file nested thousands of levels deep would crash the reader here, and then the wrapper.

#include "presets/GuardedReader.h"

#include <juce_data_structures/juce_data_structures.h>

namespace olva
{
namespace
{
    /** The wrapper's settings file, found as the wrapper finds it. */
    juce::File settingsFile()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = JucePlugin_Name;
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        return options.getDefaultFile();
    }

    /** True when JUCE's MemoryBlock::fromBase64Encoding can take the text: a size that is a
    non-negative whole number the characters after it can fill, and only characters of its
    alphabet. */
    bool isUsableBase64 (const juce::String& text)
    {
        const auto size = text.upToFirstOccurrenceOf (".", false, false);
        const auto body = text.fromFirstOccurrenceOf (".", false, false);

        if (! text.containsChar ('.') || size.isEmpty() || ! size.containsOnly ("0123456789") || size.length() > 10)
            return false;

        const auto bytes = size.getLargeIntValue();
        return bytes <= (juce::int64) body.length() * 6 / 8 + 1
               && body.containsOnly (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
    }

    void putAside (const juce::File& file, bool keepRepaired, const juce::XmlElement* repaired)
    {
        const auto aside = file.getSiblingFile (file.getFileName() + ".damaged").getNonexistentSibling (false);

        if (! file.copyFileTo (aside))
            return;

        if (keepRepaired && repaired != nullptr && repaired->writeTo (file))
            return;

        file.deleteFile();
    }

    void setAsideDamagedSettings()
    {
        const auto file = settingsFile();

        if (! file.existsAsFile())
            return;

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes)
            || ! GuardedReader::isSafeToParse (static_cast<const char*> (bytes.getData()), (int) juce::jmin (bytes.getSize(), (size_t) std::numeric_limits<int>::max())))
        {
            putAside (file, false, nullptr);
            return;
        }

        const auto xml = juce::parseXML (bytes.toString());

        if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
        {
            putAside (file, false, nullptr);
            return;
        }

        // Only the plug-in state is damaged: the rest (the audio device, the window) is kept.
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        {
            if (value->getStringAttribute ("name") == "filterState" && ! isUsableBase64 (value->getStringAttribute ("val")))
            {
                xml->removeChildElement (value, true);
                putAside (file, true, xml.get());
                return;
            }
        }
    }

    [[maybe_unused]] const bool settingsChecked = [] { setAsideDamagedSettings(); return true; }();
}
}
