// olva-render: audio files through the Olva delay, from the command line.

#include "OlvaRender.h"
#include "files/FileReplacement.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
/** Ends the process at once, whatever stage it is in (a blocking open, a long parse, the render
    itself), after removing the temporary file the render writes. Only async-signal-safe calls. */
extern "C" void stopAtOnce (int signal)
{
    if (const auto* temporary = olva::FileReplacement::pendingPath())
        ::unlink (temporary);

    const char message[] = "\nolva-render: interrupted; nothing was written\n";
    [[maybe_unused]] const auto ignored = ::write (STDERR_FILENO, message, sizeof (message) - 1);
    ::_exit (signal == SIGINT || signal == SIGTERM ? 130 : 128 + signal);
}

void installSignalHandlers()
{
    struct sigaction action
    {};
    action.sa_handler = stopAtOnce;
    sigemptyset (&action.sa_mask);

    for (const auto signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        ::sigaction (signal, &action, nullptr);

    // A reader that stops listening (olva-render ... | head) must not turn a finished render into
    // a failure: writes to it fail quietly instead.
    std::signal (SIGPIPE, SIG_IGN);
}

/** Passes text straight to a C stream, unbuffered enough for a progress bar. */
struct StdStream : juce::OutputStream
{
    explicit StdStream (FILE* f) : file (f) {}
    void flush() override { std::fflush (file); }
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return 0; }
    bool write (const void* data, size_t n) override { return std::fwrite (data, 1, n, file) == n; }
    FILE* file;
};
}

int main (int argc, char** argv)
{
    installSignalHandlers();

    // The parameter tree needs JUCE's message manager, though no window ever opens.
    juce::ScopedJuceInitialiser_GUI juce;

    StdStream out (stdout), err (stderr);
    olva::RenderEnvironment environment { out, err, ::isatty (STDERR_FILENO) != 0, nullptr, {} };

    const auto args = olva::argumentsAsText (argc, argv);

    if (! args)
    {
        err << "olva-render: an argument is not valid UTF-8 text\n";
        return 2;
    }

    const auto status = olva::runOlvaRender (*args, environment);
    out.flush();
    err.flush();
    return status;
}
