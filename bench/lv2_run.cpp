// Runs a few seconds of noise through an LV2 plug-in's run() at 48 kHz in blocks of the given
// size, as a lilv host does, for counting the instructions of run() alone under callgrind (see
// bench/lv2_instructions). Any stereo LV2 plug-in will do, so other delays can be counted alike.
//
//     OlvaLv2Run BUNDLE PLUGIN_URI SECONDS BLOCK_SIZE [SYMBOL=VALUE | SYMBOL=FROM:TO ...]
//         SYMBOL=VALUE    sets a control port before the first block
//         SYMBOL=FROM:TO  an automation lane: the port drawn along a straight line, a new value
//                         at the start of every block, as DAWs send automation
//
// Control ports not named keep their defaults; atom ports get an empty input sequence and an
// output sequence emptied before every block, as hosts do. Prints "frames N".

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
struct UridMap
{
    std::map<std::string, LV2_URID> ids;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& ids = static_cast<UridMap*> (handle)->ids;
        return ids.emplace (uri, (LV2_URID) ids.size() + 1).first->second;
    }
};

struct Lane
{
    uint32_t port;
    float from, to;
};

/** The call counted: everything run() does, and nothing of the host's. */
[[gnu::noinline]] void runPlugin (LilvInstance* instance, uint32_t numFrames)
{
    lilv_instance_run (instance, numFrames);
}

int usage (const char* program)
{
    std::fprintf (stderr, "usage: %s BUNDLE PLUGIN_URI SECONDS BLOCK_SIZE (1 to 8192) [SYMBOL=VALUE | SYMBOL=FROM:TO ...]\n", program);
    return 2;
}
}

int main (int argc, char** argv)
{
    if (argc < 5)
        return usage (argv[0]);

    const auto seconds = std::atoi (argv[3]);
    const auto blockSize = std::atoi (argv[4]);

    if (seconds <= 0 || blockSize < 1 || blockSize > 8192)
        return usage (argv[0]);

    constexpr double sampleRate = 48000.0;

    auto* world = lilv_world_new();
    auto* bundle = lilv_new_file_uri (world, nullptr, (std::string (argv[1]) + "/").c_str());
    lilv_world_load_bundle (world, bundle);
    auto* uri = lilv_new_uri (world, argv[2]);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);

    if (plugin == nullptr)
    {
        std::fprintf (stderr, "%s: no plug-in %s in %s\n", argv[0], argv[2], argv[1]);
        return 1;
    }

    UridMap urids;
    LV2_URID_Map map { &urids, UridMap::map };
    const int32_t longest = blockSize;
    const float rate = (float) sampleRate;
    const LV2_Options_Option options[] {
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), UridMap::map (&urids, LV2_ATOM__Int), &longest },
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, LV2_BUF_SIZE__nominalBlockLength), sizeof (int32_t), UridMap::map (&urids, LV2_ATOM__Int), &longest },
        { LV2_OPTIONS_INSTANCE, 0, UridMap::map (&urids, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof (float), UridMap::map (&urids, LV2_ATOM__Float), &rate },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    const LV2_Feature mapFeature { LV2_URID__map, &map };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, const_cast<LV2_Options_Option*> (options) };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

    auto* instance = lilv_plugin_instantiate (plugin, sampleRate, features);

    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s: %s would not instantiate\n", argv[0], argv[2]);
        return 1;
    }

    // Every port connected: audio to blocks of the host's, atoms to sequences, controls to their defaults.
    const auto numPorts = lilv_plugin_get_num_ports (plugin);
    std::vector<float> controls (numPorts, 0.0f);
    std::vector<std::vector<float>> audioIn, audioOut;
    audioIn.reserve (numPorts);
    audioOut.reserve (numPorts);
    std::vector<uint64_t> sequenceIn (1024), sequenceOut (4096);
    auto* atomIn = reinterpret_cast<LV2_Atom_Sequence*> (sequenceIn.data());
    auto* atomOut = reinterpret_cast<LV2_Atom_Sequence*> (sequenceOut.data());
    const auto sequenceType = UridMap::map (&urids, LV2_ATOM__Sequence);
    atomIn->atom = { sizeof (LV2_Atom_Sequence_Body), sequenceType };
    atomIn->body = { 0, 0 };

    auto* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
    auto* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
    auto* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
    std::vector<Lane> lanes;

    for (uint32_t i = 0; i < numPorts; ++i)
    {
        const auto* port = lilv_plugin_get_port_by_index (plugin, i);
        const auto isInput = lilv_port_is_a (plugin, port, inputClass);

        if (lilv_port_is_a (plugin, port, audioClass))
        {
            auto& buffers = isInput ? audioIn : audioOut;
            buffers.emplace_back ((size_t) blockSize, 0.0f);
            lilv_instance_connect_port (instance, i, buffers.back().data());
        }
        else if (lilv_port_is_a (plugin, port, atomClass))
        {
            lilv_instance_connect_port (instance, i, isInput ? (void*) atomIn : (void*) atomOut);
        }
        else
        {
            LilvNode* defaultValue = nullptr;
            lilv_port_get_range (plugin, port, &defaultValue, nullptr, nullptr);
            controls[i] = defaultValue != nullptr ? lilv_node_as_float (defaultValue) : 0.0f;
            lilv_node_free (defaultValue);
            lilv_instance_connect_port (instance, i, &controls[i]);
        }
    }

    for (int a = 5; a < argc; ++a)
    {
        const std::string setting (argv[a]);
        const auto equals = setting.find ('=');
        auto* symbol = lilv_new_string (world, setting.substr (0, equals).c_str());
        const auto* port = equals != std::string::npos ? lilv_plugin_get_port_by_symbol (plugin, symbol) : nullptr;
        lilv_node_free (symbol);

        if (port == nullptr)
        {
            std::fprintf (stderr, "%s: %s is not SYMBOL=VALUE of a port of the plug-in\n", argv[0], argv[a]);
            return 2;
        }

        const auto index = lilv_port_get_index (plugin, port);
        const auto value = setting.substr (equals + 1);
        const auto colon = value.find (':');
        controls[index] = std::strtof (value.c_str(), nullptr);

        if (colon != std::string::npos)
            lanes.push_back ({ index, controls[index], std::strtof (value.c_str() + colon + 1, nullptr) });
    }

    lilv_instance_activate (instance);

    std::mt19937 random (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    const auto numBlocks = (int) (seconds * sampleRate / blockSize);

    for (int block = 0; block < numBlocks; ++block)
    {
        for (auto& channel : audioIn)
            for (auto& sample : channel)
                sample = noise (random);

        for (const auto& lane : lanes)
            controls[lane.port] = (float) (lane.from + (lane.to - lane.from) * ((double) block / numBlocks));

        atomOut->atom = { (uint32_t) (sequenceOut.size() * sizeof (uint64_t) - sizeof (LV2_Atom)), 0 };
        runPlugin (instance, (uint32_t) blockSize);
    }

    std::printf ("frames %d\n", numBlocks * blockSize);

    lilv_instance_deactivate (instance);
    lilv_instance_free (instance);

    for (auto* node : { audioClass, atomClass, inputClass, uri, bundle })
        lilv_node_free (node);

    lilv_world_free (world);
    return 0;
}
