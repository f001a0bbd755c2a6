#include "PresetFile.h"
#include "core/FileReplacement.h"
#include "PluginState.h"
#include "core/Utf8.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <string_view>

#if ! JUCE_WINDOWS
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
/** True when the elements of the text nest deeper than limit. JUCE's XML reader recurses once per
    level, so a document nested some ten thousand levels deep runs it out of stack, and one a few
    thousand deep takes seconds. Linear and without recursion: comments, CDATA sections, processing
    instructions and declarations are stepped over, quoted attribute values too, so that nothing in
    them can make an element look closed; where the count errs, it errs towards deeper. */
bool nestsDeeperThan (const char* text, int length, int limit)
{
    const auto startsWith = [text, length] (int i, std::string_view what) {
        return length - i >= (int) what.size() && std::memcmp (text + i, what.data(), what.size()) == 0;
    };
    const auto skipPast = [text, length] (int i, std::string_view end) {
        for (; i + (int) end.size() <= length; ++i)
            if (std::memcmp (text + i, end.data(), end.size()) == 0)
                return i + (int) end.size();

        return length;
    };

    int depth = 0;

    for (int i = 0; i < length && text[i] != 0;)
    {
        if (text[i] != '<')
            ++i;
        else if (startsWith (i, "<!--"))
            i = skipPast (i + 4, "-->");
        else if (startsWith (i, "<![CDATA["))
            i = skipPast (i + 9, "]]>");
        else if (startsWith (i, "<?"))
            i = skipPast (i + 2, "?>");
        else if (startsWith (i, "<!") || startsWith (i, "</"))
        {
            depth -= text[i + 1] == '/' ? 1 : 0;
            i = skipPast (i + 2, ">");
        }
        else
        {
            // An opening tag: it opens a level unless it closes itself ("/>").
            char quote = 0, last = 0;

            for (++i; i < length && text[i] != 0 && (quote != 0 || text[i] != '>'); ++i)
            {
                if (quote != 0)
                    quote = text[i] == quote ? 0 : quote;
                else if (text[i] == '"' || text[i] == '\'')
                    quote = text[i];
                else if (! juce::CharacterFunctions::isWhitespace (text[i]))
                    last = text[i];
            }

            ++i;

            if (last != '/' && ++depth > limit)
                return true;
        }
    }

    return false;
}

/** True when JUCE's XML reader can safely be given the block's text, framed as the framework
    frames it: a block too short or with no text never reaches the reader. */
bool isSafeBlock (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8)
        return true;

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return true;

    return PresetFile::isSafeToParse (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));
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
bool isSafeToParse (const char* text, int length)
{
    if (! isWellFormedUtf8 (text, length) || nestsDeeperThan (text, length, maxDepth))
        return false;

    // A comment or processing instruction followed by text: the reader rolls back to before it,
    // skips it again, and never gets further.
    for (int i = 1; i < length && text[i] != 0; ++i)
    {
        const auto closesComment = text[i] == '>' && i >= 2 && text[i - 1] == '-' && text[i - 2] == '-';
        const auto closesInstruction = text[i] == '>' && text[i - 1] == '?';

        if (closesComment || closesInstruction)
        {
            auto next = i + 1;
            while (next < length && juce::CharacterFunctions::isWhitespace (text[next]))
                ++next;

            if (next < length && text[next] != 0 && text[next] != '<')
                return false;
        }
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseStateBlock (const void* data, int sizeInBytes)
{
    if (data == nullptr || ! isSafeBlock (data, sizeInBytes))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
}

bool holdsParameterTree (const juce::MemoryBlock& block)
{
    const auto xml = parseStateBlock (block.getData(), (int) block.getSize());
    return xml != nullptr && xml->hasTagName (PluginState::treeType);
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
