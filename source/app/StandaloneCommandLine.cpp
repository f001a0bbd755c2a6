// Compiled into the standalone app on Linux only. JUCE's standalone wrapper takes no options, and
// without an X11 display it crashed (SIGSEGV) instead of saying why. Before the wrapper's code (or
// any other of Olva's) runs, this answers --help and --version, refuses any other argument (status
// 2) and, when no display can be opened, says so and exits with status 1.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace olva
{
namespace
{
    constexpr auto usage = "Usage: olva [--help] [--version]\n"
                           "Olva, a stereo delay with two taps: the standalone app.\n"
                           "\n"
                           "Opens Olva's window and plays through the audio device chosen under\n"
                           "Options (ALSA or JACK). Presets are kept in \"Documents/olva presets\" in the\n"
                           "home folder; the app's settings in ~/.config/olva.settings.\n"
                           "\n"
                           "Options:\n"
                           "  -h, --help     print this help and exit\n"
                           "      --version  print the version and exit\n"
                           "\n"
                           "Olva's window needs an X11 display (DISPLAY); without one olva says so and\n"
                           "exits with status 1. To run files through the delay without a window, use\n"
                           "olva-render.\n";

    /** Why no X11 display can be opened, through the library JUCE loads for its windows, or nullptr. */
    const char* whyNoDisplay()
    {
        auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);

        if (x11 == nullptr)
            return "the X11 library (libX11.so.6) is not installed";

        using OpenDisplay = void* (*) (const char*);
        using CloseDisplay = int (*) (void*);
        const auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        const auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

        if (open == nullptr || close == nullptr)
            return "the X11 library (libX11.so.6) lacks XOpenDisplay";

        if (std::getenv ("DISPLAY") == nullptr)
            return "no X11 display (DISPLAY is not set)";

        // A display that has only just started may refuse the first connection; JUCE retries too.
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (auto* display = open (nullptr))
            {
                close (display);
                return nullptr;
            }

            usleep (100000);
        }

        return "cannot open the X11 display named by DISPLAY";
    }

    // glibc hands the program's arguments to the functions it runs before main(); priority 101 runs
    // this one before every C++ static initializer of the app.
    __attribute__ ((constructor (101))) void checkCommandLine (int argc, char** argv, char**)
    {
        for (int i = 1; i < argc; ++i)
        {
            if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
            {
                std::fputs (usage, stdout);
                std::fflush (stdout);
                _exit (0);
            }

            if (std::strcmp (argv[i], "--version") == 0)
            {
                std::printf ("olva %s\n", JucePlugin_VersionString);
                std::fflush (stdout);
                _exit (0);
            }

            std::fprintf (stderr, "olva: unknown argument '%s' (see olva --help)\n", argv[i]);
            _exit (2);
        }

        if (const auto* why = whyNoDisplay())
        {
            std::fprintf (stderr, "olva: %s; Olva's window needs one (olva-render works without).\n", why);
            _exit (1);
        }
    }
}
}
