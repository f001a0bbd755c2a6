#include "FileReplacement.h"

#if ! JUCE_WINDOWS

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace olva
{
namespace
{
    // One temporary file at a time is announced to signal handlers: a process replaces one file at once.
    char pending[4096];
    std::atomic<bool> hasPending { false };

    juce::String systemError (int code)
    {
        return juce::String (std::strerror (code));
    }

    /** Moves from to to unless something has that name, in one step, so that a file that appeared
    since anyone last looked is never replaced. Returns 0 or an errno (EEXIST when it was there). */
    int renameWithoutReplacing (const char* from, const char* to)
    {
        if (::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
            return 0;

        if (errno != EINVAL && errno != ENOSYS)
            return errno;

        // A file system without that kind of rename: a second name made only where none exists, then
        // the temporary one removed.
        if (::link (from, to) != 0)
            return errno;

        ::unlink (from);
        return 0;
    }
}

class FileReplacement::Stream : public juce::OutputStream
{
public:
    explicit Stream (FileReplacement& r) : owner (r) {}

    bool write (const void* data, size_t numBytes) override
    {
        const auto* bytes = static_cast<const char*> (data);

        while (numBytes > 0)
        {
            const auto written = ::write (owner.descriptor, bytes, numBytes);

            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
            {
                owner.writeFailed = true;
                owner.error = systemError (written < 0 ? errno : ENOSPC);
                return false;
            }

            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }

        return true;
    }

    bool setPosition (juce::int64 newPosition) override
    {
        if (::lseek (owner.descriptor, (off_t) newPosition, SEEK_SET) < 0)
        {
            owner.writeFailed = true;
            owner.error = systemError (errno);
            return false;
        }

        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }
    void flush() override {}

private:
    FileReplacement& owner;
    juce::int64 position = 0;
};

FileReplacement::FileReplacement (const juce::File& targetFile) : target (targetFile)
{
    // A short name, so that a target whose own name is as long as the file system allows still fits.
    const auto folder = target.getParentDirectory();
    juce::Random random;

    for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt)
    {
        const auto candidate = folder.getChildFile (".olva-" + juce::String::toHexString (random.nextInt64()).paddedLeft ('0', 16)).getFullPathName();

        // No signal is taken between making the file and announcing it: a handler that ran in
        // between would not know the file, and leave it behind.
        sigset_t all, previous;
        sigfillset (&all);
        ::pthread_sigmask (SIG_BLOCK, &all, &previous);

        // 0666 as a new file usually gets: the process's umask takes away what the user keeps to himself.
        descriptor = ::open (candidate.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const auto openError = errno;

        if (descriptor >= 0)
        {
            temporaryPath = candidate;
            const auto length = juce::jmin ((size_t) candidate.getNumBytesAsUTF8(), sizeof (pending) - 1);
            std::memcpy (pending, candidate.toRawUTF8(), length);
            pending[length] = 0;
            hasPending = true;
        }

        ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);

        if (descriptor < 0 && openError != EEXIST)
        {
            fail (systemError (openError));
            return;
        }
    }
}

FileReplacement::~FileReplacement()
{
    removeTemporary();
}

std::unique_ptr<juce::OutputStream> FileReplacement::createStream()
{
    return std::make_unique<Stream> (*this);
}

bool FileReplacement::commit (Existing existing)
{
    if (! isOpen())
        return false;

    if (writeFailed)
        return fail (error);

    struct stat old = {};

    if (::stat (target.getFullPathName().toRawUTF8(), &old) == 0 && ::fchmod (descriptor, old.st_mode & 07777) != 0)
        return fail (systemError (errno));

    if (::fsync (descriptor) != 0)
        return fail (systemError (errno));

    const auto closed = ::close (descriptor);
    descriptor = -1;

    if (closed != 0)
        return fail (systemError (errno));

    const auto* from = temporaryPath.toRawUTF8();
    const auto* to = target.getFullPathName().toRawUTF8();
    const auto renameError = existing == Existing::replace ? (::rename (from, to) == 0 ? 0 : errno) : renameWithoutReplacing (from, to);

    if (renameError != 0)
    {
        existed = renameError == EEXIST;
        return fail (systemError (renameError));
    }

    committed = true;
    hasPending = false;
    return true;
}

const char* FileReplacement::pendingPath() noexcept
{
    return hasPending ? pending : nullptr;
}

bool FileReplacement::fail (const juce::String& what)
{
    error = what;
    removeTemporary();
    return false;
}

void FileReplacement::removeTemporary()
{
    if (descriptor >= 0)
    {
        ::close (descriptor);
        descriptor = -1;
    }

    if (! committed && temporaryPath.isNotEmpty())
    {
        ::unlink (temporaryPath.toRawUTF8());
        hasPending = false;
        temporaryPath.clear();
    }
}

}
#endif
