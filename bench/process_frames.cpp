// Runs a few seconds of noise through processBlock at 48 kHz in blocks of the given size,
// for counting instructions under callgrind (see bench/instructions).
//
//     OlvaProcessFrames ROUTING SECONDS BLOCK_SIZE
//         ROUTING: dual | pingpong | off          nothing moves (both taps synced, as by default)
//                  still | pan1 | drywet | fb1 | time1
//                                                 "Ping-Pong" at free times of 300 and 450 ms, with
//                                                 nothing moving, or one automation lane sending a
//                                                 new value every block (bench/lib/AutomationLanes.h)
//
// A block whose parameters all stay as they were reuses the values worked out from them and runs
// no ramp; a lane keeps a gain ramping or a cross-fade running in every block.

#include "lib/AutomationLanes.h"
#include "processor/OlvaAudioProcessor.h"

#include <cstdio>
#include <cstring>
#include <random>

using namespace olva;

int main (int argc, char** argv)
{
    const juce::StringArray still { "dual", "pingpong", "off", "still" };
    const auto routing = juce::String (argc == 4 ? argv[1] : "");
    const auto* lane = olva::automation::automationLaneNamed (argc == 4 ? argv[1] : "");
    const auto isLane = lane != nullptr;
    const auto seconds = argc == 4 ? juce::String (argv[2]).getIntValue() : 0;
    const auto blockSize = argc == 4 ? juce::String (argv[3]).getIntValue() : 0;

    if ((! still.contains (routing) && ! isLane) || seconds <= 0 || blockSize < 1 || blockSize > 8192)
    {
        std::fprintf (stderr, "usage: %s dual|pingpong|off|still|pan1|drywet|fb1|time1 SECONDS BLOCK_SIZE (1 to 8192)\n", argv[0]);
        return 2;
    }

    constexpr double sampleRate = 48000.0;

    juce::ScopedJuceInitialiser_GUI juce;
    OlvaAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    const auto set = [&] (const char* id, float plainValue) { olva::automation::setPlainValue (*processor.apvts.getParameter (id), plainValue); };

    if (routing == "still" || isLane)
    {
        for (const auto& [id, value] : olva::automation::automationLaneSettings)
            set (id, value);
    }
    else
    {
        set ("mode", routing == "dual" ? 1.0f : 0.0f);
        set ("subdiv1", routing == "off" ? 3.0f : 2.0f);
        set ("subdiv2", routing == "off" ? 3.0f : 0.0f);
    }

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

        if (isLane)
            set (lane->id, lane->valueAt ((double) block / numBlocks));

        processor.processBlock (buffer, midi);
    }

    std::printf ("frames %d\n", numBlocks * blockSize);
    return 0;
}
