#pragma once

#include "RenderOptions.h"

#include <atomic>
#include <functional>
#include <optional>

namespace olva
{
class FileReplacement;

/** Where olva-render talks to, and what it writes through. Tests replace the parts they watch. */
struct RenderEnvironment
{
    juce::OutputStream& out;
    juce::OutputStream& err;
    bool errIsTerminal = false;

    /** Set from another thread to stop a render; the partial output is removed. (olva-render's
        own signal handlers end the process at once instead: see main.cpp.) */
    const std::atomic<bool>* cancelled = nullptr;

    /** Opens the stream the output file is written through (by default the replacement's own). */
    std::function<std::unique_ptr<juce::OutputStream> (FileReplacement&)> openOutput;
};

/** The command line's arguments (without the program name) as text, or nothing when one of them is
    not valid UTF-8: JUCE's strings step over a multi-byte sequence without looking for its end. */
std::optional<juce::StringArray> argumentsAsText (int argc, const char* const* argv);

/** Runs olva-render with the given arguments (without the program name) and returns its exit status:
    0 when done, 1 when the render failed, 2 for bad arguments, 130 when cancelled. */
int runOlvaRender (const juce::StringArray& args, RenderEnvironment& environment);
}
