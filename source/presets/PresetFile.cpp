#include "PresetFile.h"
#include "files/FileReplacement.h"
#include "files/Utf8.h"

#include <cstring>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace olva
{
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

    bool hasPresetExtension (const juce::File& file)
    {
        return file.hasFileExtension (PresetFile::extension);
    }

    juce::Array<juce::File> newestFirst (juce::Array<juce::File> files)
    {
        struct Order
        {
            static int compareElements (const juce::File& a, const juce::File& b)
            {
                const auto timeA = a.getLastModificationTime(), timeB = b.getLastModificationTime();
                return timeA > timeB ? -1 : (timeB > timeA ? 1 : 0);
            }
        } order;

        files.sort (order);
        return files;
    }
}

namespace PresetFile
{
    juce::File folder()
    {
        const auto presets = documentsFolder().getChildFile ("olva presets");
        presets.createDirectory();
        return presets;
    }

#if JUCE_WINDOWS

    std::optional<juce::MemoryBlock> read (const juce::File& file)
    {
        juce::MemoryBlock block;

        if (! file.existsAsFile() || file.getSize() > maxSize || ! file.loadFileAsData (block))
            return {};

        return block;
    }

    bool write (const juce::File& file, const juce::MemoryBlock& block)
    {
        return file.replaceWithData (block.getData(), block.getSize());
    }

    juce::Array<juce::File> list (const juce::File& folder)
    {
        juce::Array<juce::File> files;

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (hasPresetExtension (file))
                files.add (file);

        return newestFirst (files);
    }

#else

    std::optional<juce::MemoryBlock> read (const juce::File& file)
    {
        // Opened without blocking, so a FIFO cannot hold the caller; then only a regular file is read.
        const auto descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (descriptor < 0)
            return {};

        std::optional<juce::MemoryBlock> result;
        struct stat info = {};

        if (::fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode) && info.st_size <= maxSize)
        {
            juce::MemoryBlock block ((size_t) info.st_size);
            size_t done = 0;

            while (done < block.getSize())
            {
                const auto n = ::read (descriptor, static_cast<char*> (block.getData()) + done, block.getSize() - done);

                if (n < 0 && errno == EINTR)
                    continue;

                if (n <= 0)
                    break;

                done += (size_t) n;
            }

            if (done == block.getSize())
                result = std::move (block);
        }

        ::close (descriptor);
        return result;
    }

    bool write (const juce::File& file, const juce::MemoryBlock& block)
    {
        FileReplacement replacement (file);

        if (! replacement.isOpen())
            return false;

        if (! replacement.createStream()->write (block.getData(), block.getSize()))
            return false;

        return replacement.commit();
    }

    juce::Array<juce::File> list (const juce::File& folder)
    {
        // Not JUCE's directory iterator: it turns every name into a string as if it were valid UTF-8,
        // and a name that is not corrupts memory.
        juce::Array<juce::File> files;
        auto* directory = ::opendir (folder.getFullPathName().toRawUTF8());

        if (directory == nullptr)
            return files;

        while (const auto* entry = ::readdir (directory))
        {
            const auto* name = entry->d_name;

            if (std::strcmp (name, ".") == 0 || std::strcmp (name, "..") == 0 || ! isWellFormedUtf8 (name, (int) std::strlen (name)))
                continue;

            const auto file = folder.getChildFile (juce::String::fromUTF8 (name));
            struct stat info = {};

            if (hasPresetExtension (file) && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
                files.add (file);
        }

        ::closedir (directory);
        return newestFirst (files);
    }

#endif
}
}
