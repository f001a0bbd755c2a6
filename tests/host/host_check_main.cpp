// olva-host-check: the host checks on their own (the Windows build, run under wine); on Linux
// OlvaHostTests runs them as "OlvaHostTests --check ...".

#include "HostCheck.h"

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return runHostCheck (args);
}
