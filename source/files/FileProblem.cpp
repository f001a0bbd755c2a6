/*
 * Finds out whether a path can be read by testing what it names first and then opening and closing
 * it, and returns the first obstacle met.
 */
#include "FileProblem.h"

#if ! JUCE_WINDOWS
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace olva
{
#if JUCE_WINDOWS

juce::String fileProblem (const juce::File& file)
{
    // Asked first, since existsAsFile() is false for a folder too and would report it as missing.
    if (file.isDirectory())
        return "it is a folder";

    if (! file.existsAsFile())
        return "no such file";

    return juce::FileInputStream (file).openedOk() ? juce::String() : juce::String ("permission denied");
}

#else

namespace
{
    juce::String describe (int error)
    {
        switch (error)
        {
            case ENOENT:
            // ENOTDIR means a parent in the path is no folder, as for "a/b" where "a" is a file.
            case ENOTDIR: return "no such file";
            case EACCES: return "permission denied";
            case ELOOP: return "its path is a loop of symbolic links";
            default: return std::strerror (error);
        }
    }
}

juce::String fileProblem (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info = {};

    // stat follows symbolic links, so a link is judged by its target, and a dangling one gives
    // ENOENT.
    if (::stat (path.toRawUTF8(), &info) != 0)
        return describe (errno);

    if (S_ISDIR (info.st_mode))
        return "it is a folder";

    if (! S_ISREG (info.st_mode))
        return "it is not a regular file (a pipe, a device or a socket)";

    // Opened once, without blocking, to learn whether reading it is allowed.
    const auto descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (descriptor < 0)
        return describe (errno);

    ::close (descriptor);
    return {};
}

#endif
}
