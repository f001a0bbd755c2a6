#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace olva
{
/** Writes a file's new content under a short temporary name beside it, and moves it over the
    file only when every byte is written and on disk. Until then, and whenever a step fails, an
    old file stays exactly as it was, and the temporary file is removed again.

    Every write is checked, including those made when a writer finishes (a WAV header rewritten,
    a FLAC stream closed), so a full disk fails the whole replacement instead of leaving a cut file. */
class FileReplacement
{
public:
    /** Creates the temporary file in the target's folder; see isOpen() and getError(). */
    explicit FileReplacement (const juce::File& target);

    /** Removes the temporary file unless commit() succeeded. */
    ~FileReplacement();

    bool isOpen() const noexcept { return descriptor >= 0; }

    /** Why the last step failed, as the system says it. */
    juce::String getError() const { return error; }

    /** A stream into the temporary file. A failed write is remembered and fails commit().
        Whoever owns the stream (a format writer, say) must be gone before commit(). */
    std::unique_ptr<juce::OutputStream> createStream();

    /** What commit() does when a file by the target's name exists by then. */
    enum class Existing
    {
        replace,   ///< the new content takes its place
        keep       ///< it stays, and the new content is dropped: it may have appeared meanwhile
    };

    /** Gives the temporary file the permissions of the file it replaces (a new file gets the usual
        ones), makes sure it is on disk and renames it over the target, or, to keep an existing one,
        moves it there only while nothing has that name, in one step. Returns false, with the target
        untouched, when this or any earlier write failed; see targetExisted(). */
    bool commit (Existing existing = Existing::replace);

    /** True when commit (Existing::keep) failed because the target existed. */
    bool targetExisted() const noexcept { return existed; }

    /** The path of the temporary file that exists now, or nullptr. Safe to read in a signal
        handler, which may remove the file before the process ends. */
    static const char* pendingPath() noexcept;

private:
    class Stream;

    bool fail (const juce::String& what);
    void removeTemporary();

    juce::File target;
    juce::String temporaryPath, error;
    int descriptor = -1;
    bool writeFailed = false, committed = false, existed = false;

    JUCE_DECLARE_NON_COPYABLE (FileReplacement)
};
}
