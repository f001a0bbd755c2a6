// olva-render: audio files through the Olva delay, from the command line.

#include "OlvaRender.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <unistd.h>

namespace
{
std::atomic<bool> interrupted { false };

extern "C" void stopRendering (int)
{
    interrupted = true;
}

/** Passes text straight to a C stream, unbuffered enough for a progress bar. */
struct StdStream : juce::OutputStream
{
    explicit StdStream (FILE* f) : file (f) {}
    void flush() override                          { std::fflush (file); }
    bool setPosition (juce::int64) override        { return false; }
    juce::int64 getPosition() override             { return 0; }
    bool write (const void* data, size_t n) override { return std::fwrite (data, 1, n, file) == n; }
    FILE* file;
};
}

int main (int argc, char** argv)
{
    std::signal (SIGINT, stopRendering);
    std::signal (SIGTERM, stopRendering);

    // The parameter tree needs JUCE's message manager, though no window ever opens.
    juce::ScopedJuceInitialiser_GUI juce;

    StdStream out (stdout), err (stderr);
    RenderEnvironment environment { out, err, ::isatty (STDERR_FILENO) != 0, &interrupted, {} };

    const auto args = argumentsAsText (argc, argv);

    if (! args)
    {
        err << "olva-render: an argument is not valid UTF-8 text\n";
        return 2;
    }

    const auto status = runOlvaRender (*args, environment);
    out.flush();
    err.flush();
    return status;
}
