// A JACK client that plays one impulse into the left input of a running client
// and, later, one into its right input, while recording both of its outputs.
//
//     jack_probe CLIENT FRAMES OUTPUT_FILE [PORT_PREFIX]
//
// The client's ports are PREFIX in_1, in_2, out_1 and out_2: the app's have no prefix, an LV2
// plug-in's in jalv are named after its ports' symbols ("audio_"). The server is the one named by JACK_DEFAULT_SERVER. OUTPUT_FILE receives a line
// "left_impulse_frame right_impulse_frame frames", then FRAMES pairs of float32
// samples (left, right), interleaved, in this machine's byte order.

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr long leftImpulseAt = 4800;
constexpr long rightImpulseAt = leftImpulseAt + 4000;

struct Probe
{
    jack_port_t* toLeft = nullptr;
    jack_port_t* toRight = nullptr;
    jack_port_t* fromLeft = nullptr;
    jack_port_t* fromRight = nullptr;
    std::vector<float> recorded;   // interleaved left, right
    long frames = 0;
    std::atomic<bool> running { false };
    std::atomic<long> position { 0 };
};

int process (jack_nframes_t numFrames, void* arg)
{
    auto& probe = *static_cast<Probe*> (arg);
    auto* outL = static_cast<float*> (jack_port_get_buffer (probe.toLeft, numFrames));
    auto* outR = static_cast<float*> (jack_port_get_buffer (probe.toRight, numFrames));
    const auto* inL = static_cast<const float*> (jack_port_get_buffer (probe.fromLeft, numFrames));
    const auto* inR = static_cast<const float*> (jack_port_get_buffer (probe.fromRight, numFrames));

    for (jack_nframes_t i = 0; i < numFrames; ++i)
    {
        outL[i] = outR[i] = 0.0f;

        if (! probe.running)
            continue;

        const auto frame = probe.position.load();

        if (frame >= probe.frames)
            continue;

        outL[i] = frame == leftImpulseAt ? 1.0f : 0.0f;
        outR[i] = frame == rightImpulseAt ? 1.0f : 0.0f;
        probe.recorded[(size_t) frame * 2] = inL[i];
        probe.recorded[(size_t) frame * 2 + 1] = inR[i];
        probe.position = frame + 1;
    }

    return 0;
}

bool connect (jack_client_t* client, const std::string& from, const std::string& to)
{
    const auto result = jack_connect (client, from.c_str(), to.c_str());

    if (result != 0)
        std::fprintf (stderr, "jack_probe: cannot connect %s to %s\n", from.c_str(), to.c_str());

    return result == 0;
}
}

int main (int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::fprintf (stderr, "usage: %s CLIENT FRAMES OUTPUT_FILE [PORT_PREFIX]\n", argv[0]);
        return 2;
    }

    const std::string target = argv[1] + std::string (":") + (argc == 5 ? argv[4] : "");
    Probe probe;
    probe.frames = std::atol (argv[2]);
    probe.recorded.assign ((size_t) probe.frames * 2, 0.0f);

    jack_status_t status {};
    auto* client = jack_client_open ("olva-probe", JackNoStartServer, &status);

    if (client == nullptr)
    {
        std::fprintf (stderr, "jack_probe: no JACK server (status 0x%x)\n", (unsigned) status);
        return 1;
    }

    probe.toLeft = jack_port_register (client, "to_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    probe.toRight = jack_port_register (client, "to_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    probe.fromLeft = jack_port_register (client, "from_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    probe.fromRight = jack_port_register (client, "from_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback (client, process, &probe);

    if (jack_activate (client) != 0)
        return 1;

    // Wait for the client under test to show its ports.
    for (int tries = 0; jack_port_by_name (client, (target + "out_2").c_str()) == nullptr; ++tries)
    {
        if (tries > 300)
        {
            std::fprintf (stderr, "jack_probe: %s has no ports\n", target.c_str());
            return 1;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    const auto connected = connect (client, "olva-probe:to_left", target + "in_1")
                           && connect (client, "olva-probe:to_right", target + "in_2")
                           && connect (client, target + "out_1", "olva-probe:from_left")
                           && connect (client, target + "out_2", "olva-probe:from_right");

    if (! connected)
        return 1;

    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    probe.running = true;

    while (probe.position < probe.frames)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    jack_deactivate (client);
    jack_client_close (client);

    auto* file = std::fopen (argv[3], "wb");

    if (file == nullptr)
        return 1;

    std::fprintf (file, "%ld %ld %ld\n", leftImpulseAt, rightImpulseAt, probe.frames);
    std::fwrite (probe.recorded.data(), sizeof (float), probe.recorded.size(), file);
    std::fclose (file);
    return 0;
}
