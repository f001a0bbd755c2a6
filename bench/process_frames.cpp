// Runs a few seconds of noise through processBlock at 48 kHz in blocks of the given size,
// for counting instructions under callgrind (see bench/instructions).
//
//     OlvaProcessFrames ROUTING SECONDS BLOCK_SIZE
//         ROUTING: dual | pingpong | off | moving | crossfading
//
// "moving" is Ping-Pong with Pan 1 changing in every block, as under a host's automation, so the
// gains are always ramping; "crossfading" is Ping-Pong with Time 1 changing in every block, so a
// cross-fade between two read positions is always under way. A block whose parameters all stay
// as they were reuses the values worked out from them and runs no ramp.

#include "processor/OlvaAudioProcessor.h"

#include <cstdio>
#include <cstring>
#include <random>

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s dual|pingpong|off|moving|crossfading SECONDS BLOCK_SIZE\n", argv[0]);
        return 2;
    }

    const auto routing = juce::String (argv[1]);
    const auto seconds = juce::String (argv[2]).getIntValue();
    const auto blockSize = juce::String (argv[3]).getIntValue();

    if (! juce::StringArray { "dual", "pingpong", "off", "moving", "crossfading" }.contains (routing) || seconds <= 0 || blockSize < 1 || blockSize > 8192)
    {
        std::fprintf (stderr, "%s: unknown routing, or a number of seconds or block size out of range\n", argv[0]);
        return 2;
    }

    constexpr double sampleRate = 48000.0;

    juce::ScopedJuceInitialiser_GUI juce;
    OlvaAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    const auto set = [&] (const char* id, float plainValue) {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    };

    set ("mode", routing == "dual" ? 1.0f : 0.0f);
    set ("subdiv1", routing == "off" ? 3.0f : 2.0f);
    set ("subdiv2", routing == "off" ? 3.0f : 0.0f);
    set ("sync", routing == "crossfading" ? 0.0f : 1.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    juce::MidiBuffer midi;
    const auto numBlocks = (int) (seconds * sampleRate / blockSize);

    for (int block = 0; block < numBlocks; ++block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (channel, i, noise (random));

        if (routing == "moving")
            set ("pan1", (float) (block % 200 - 100));

        if (routing == "crossfading")
            set ("time1", (float) (300 + block % 2 * 10));

        processor.processBlock (buffer, midi);
    }

    std::printf ("frames %d\n", numBlocks * blockSize);
    return 0;
}
