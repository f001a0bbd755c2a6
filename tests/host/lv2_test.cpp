// The built LV2 bundle as an LV2 host sees it, through lilv (the library Ardour, jalv and Carla
// build on), in a world that holds that bundle alone:
// - it is filed as a delay, needs no feature and offers no preset without a name;
// - it starts and sounds the same whichever way a host gives the longest block, or none, and a
//   run() longer than that block plays every control event once, where it falls;
// - a host that connects no control sequence, or gives no feature at all, hears the same;
// - every scale point of a choice parameter, set as its value, selects the item it names;
// - activate() starts the instance afresh, without the echoes of its earlier life;
// - instances start and end safely while the X server sends their message thread input;
// - under ThreadSanitizer, an instance can be freed while the plug-in's timers run.
//
//     OlvaLv2Tests PATH/olva.lv2

#include "Lv2Host.h"

#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

using namespace olva::lilvhost;

TEST (Lv2, BundleFilesADelayThatNeedsNoFeatureAndOffersNoUnnamedPreset)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;
    const auto uri = [&world] (const char* text) { return lilv_new_uri (world.world, text); };

    auto* type = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    auto* delay = uri (LV2_CORE__DelayPlugin);
    EXPECT_TRUE (lilv_world_ask (world.world, lilv_plugin_get_uri (world.plugin), type, delay));

    auto* required = lilv_plugin_get_required_features (world.plugin);
    std::vector<std::string> requiredUris;
    LILV_FOREACH (nodes, i, required)
    requiredUris.emplace_back (lilv_node_as_uri (lilv_nodes_get (required, i)));
    EXPECT_EQ (requiredUris, std::vector<std::string> {});

    auto* presetClass = uri (LV2_PRESETS__Preset);
    auto* label = uri ("http://www.w3.org/2000/01/rdf-schema#label");
    auto* presets = lilv_plugin_get_related (world.plugin, presetClass);
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        lilv_world_load_resource (world.world, preset);
        auto* name = lilv_world_get (world.world, preset, label, nullptr);
        EXPECT_TRUE (name != nullptr && std::string (lilv_node_as_string (name)).find_first_not_of (" ") != std::string::npos)
            << lilv_node_as_uri (preset) << " has no name";
        lilv_node_free (name);
    }

    lilv_nodes_free (presets);
    lilv_nodes_free (required);

    for (auto* node : { type, delay, presetClass, label })
        lilv_node_free (node);
}

std::vector<float> concatenated (const std::vector<float>& a, const std::vector<float>& b)
{
    auto joined = a;
    joined.insert (joined.end(), b.begin(), b.end());
    return joined;
}

// Audacity sends the longest block as an atom:Int of 8 bytes, lv2file sends none: the plug-in
// starts in both and sounds as it does in a host that keeps to the standard's way.
TEST (Lv2, EveryWayOfGivingTheBlockLengthStartsAndSoundsTheSame)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    constexpr int length = 30000;
    auto left = impulseAt (0, length), right = impulseAt (7, length);

    for (int i = 0; i < 2000; ++i)
        right[(size_t) i + 100] = (float) std::sin (i * 0.3) * 0.5f;

    const auto render = [&] (BlockLengthOffer offer, size_t runLength) {
        return rendered (world, offer, AtomPorts::connected, left, right, runLength, [] (Instance& instance) {
            instance.set ("fb1", 70.0f);
            instance.set ("sync", 0.0f);
            instance.set ("time2", 123.4f);
        });
    };

    const auto expected = render (BlockLengthOffer::int32, blockSize);

    const struct
    {
        BlockLengthOffer offer;
        size_t runLength;
        const char* host;
    } cases[] {
        { BlockLengthOffer::int64AsInt, blockSize, "the longest block as an 8-byte atom:Int (Audacity)" },
        { BlockLengthOffer::int64AsLong, blockSize, "the longest block as an atom:Long" },
        { BlockLengthOffer::noLength, blockSize, "no longest block (lv2file)" },
        { BlockLengthOffer::noOptions, 1000, "no options at all" },
        { BlockLengthOffer::noLength, 10000, "no longest block, runs longer than any block the plug-in chose" },
        { BlockLengthOffer::int32, 3 * blockSize + 5, "runs longer than the longest block it said" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (render (c.offer, c.runLength) == expected) << c.host;
}

// A run longer than the plug-in's block is played in pieces: a parameter change within it is
// heard from the piece it falls in, as in a host whose blocks are that long.
TEST (Lv2, ALongRunPlaysEachEventInThePieceItFallsIn)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    constexpr size_t piece = 4096;   // the block length the plug-in chooses when the host gives none
    const auto left = impulseAt (0, 10000), right = impulseAt (3000, 10000);

    Instance oneRun (world, BlockLengthOffer::noLength);
    oneRun.activate();
    oneRun.set ("drywet", 100.0f, 5000);
    const auto heard = oneRun.process (left, right, 10000);

    Instance pieces (world, BlockLengthOffer::noLength);
    pieces.activate();
    const std::vector<float> firstLeft (left.begin(), left.begin() + piece), firstRight (right.begin(), right.begin() + piece);
    const std::vector<float> restLeft (left.begin() + piece, left.end()), restRight (right.begin() + piece, right.end());
    const auto first = pieces.process (firstLeft, firstRight, piece);
    pieces.set ("drywet", 100.0f, 5000 - (int64_t) piece);
    const auto rest = pieces.process (restLeft, restRight, piece);

    for (size_t channel = 0; channel < 2; ++channel)
        EXPECT_TRUE (heard[channel] == concatenated (first[channel], rest[channel])) << "channel " << channel;

    // The change did arrive: the first repeat of the left impulse (a "1/8" "Triplet") plays fully wet.
    EXPECT_FLOAT_EQ (heard[0][8000], 1.0f);
}

// Hosts that know only control ports (lv2file, Audacity) set the parameters through them; hosts
// that store the parameters (Ardour) keep what they stored, however the ports stand.
TEST (Lv2, ControlPortsMoveTheirParametersOnlyWhenTheyChange)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    /** The dry share that an impulse at the start plays with: 1 - Dry/Wet. */
    const auto dryShare = [] (Instance& instance) { return instance.process (impulseAt (0, 64), std::vector<float> (64))[0][0]; };

    Instance portsOnly (world);
    portsOnly.activate();
    portsOnly.setPort ("drywet", 80.0f);
    EXPECT_NEAR (dryShare (portsOnly), 0.2f, 1.0e-6f);

    // Saved at once, before the parameter's listeners heard of the port from the message thread,
    // the state holds what the port set.
    Instance fromPorts (world);
    fromPorts.setPort ("drywet", 80.0f);
    fromPorts.restoreState (portsOnly.saveState());
    fromPorts.activate();
    EXPECT_NEAR (dryShare (fromPorts), 0.2f, 1.0e-6f);

    // A session whose Dry/Wet was set through its port (30 %) and then automated as a parameter
    // (70 %): the host restores the port as saved and the state, and the parameter keeps 70 %.
    Instance saved (world);
    saved.activate();
    saved.setPort ("drywet", 30.0f);
    dryShare (saved);
    saved.set ("drywet", 70.0f);
    dryShare (saved);
    const auto state = saved.saveState();

    Instance restored (world);
    restored.setPort ("drywet", 30.0f);
    restored.restoreState (state);
    restored.activate();
    EXPECT_NEAR (dryShare (restored), 0.3f, 1.0e-6f);

    // A state saved before the ports existed: the ports stand at their defaults and change nothing.
    auto older = state;
    older.erase (pluginUri + ":PortValues");
    Instance fromOlder (world);
    fromOlder.restoreState (older);
    fromOlder.activate();
    EXPECT_NEAR (dryShare (fromOlder), 0.3f, 1.0e-6f);

    // And a port that then moves is heard, once its 20 ms ramp has run.
    fromOlder.setPort ("drywet", 100.0f);
    fromOlder.process (std::vector<float> (2000), std::vector<float> (2000));
    EXPECT_EQ (dryShare (fromOlder), 0.0f);

    // A port the host connects to nothing moves nothing, and is heard again once connected.
    fromOlder.connectPort ("drywet", false);
    fromOlder.setPort ("drywet", 50.0f);
    fromOlder.process (std::vector<float> (2000), std::vector<float> (2000));
    EXPECT_EQ (dryShare (fromOlder), 0.0f);
    fromOlder.connectPort ("drywet", true);
    fromOlder.process (std::vector<float> (2000), std::vector<float> (2000));
    EXPECT_NEAR (dryShare (fromOlder), 0.5f, 1.0e-6f);
}

// Most runs bring no event and have nothing to tell the host: those go straight to the processor,
// past JUCE's wrapper. They must sound as the wrapper's runs do, keep the tempo a host told once,
// and leave the host to hear of every change made outside the run.
TEST (Lv2, RunsWithoutEventsSoundAsRunsWithThemAndTheHostHearsEveryChange)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> left (24000), right (24000);
    left[0] = 1.0f;

    for (size_t i = 12000; i < left.size(); ++i)
        left[i] = noise (random), right[i] = noise (random);

    // The same runs of 64 frames: the tempo told in the first, then nothing, or the wrapper's work in
    // every run (a Dry/Wet it already has, which changes nothing).
    const auto play = [&] (bool eventInEveryRun) {
        Instance instance (world);
        instance.activate();
        instance.setPort ("fb1", 0.0f);
        instance.tellTempo (97.0f);
        std::vector<std::vector<float>> out (2);

        for (size_t start = 0; start < left.size(); start += 64)
        {
            if (eventInEveryRun)
                instance.set ("drywet", 50.0f);

            const auto piece = instance.process ({ left.begin() + (long) start, left.begin() + (long) start + 64 },
                                                 { right.begin() + (long) start, right.begin() + (long) start + 64 }, 64);

            for (size_t c = 0; c < 2; ++c)
                out[c].insert (out[c].end(), piece[c].begin(), piece[c].end());
        }

        return out;
    };

    const auto quiet = play (false);
    EXPECT_EQ (quiet, play (true));

    // Tap 1 ("1/8", "Triplet") at 97 BPM, not at the 120 it would fall back to.
    const auto heard = echoes ({ quiet[0].begin(), quiet[0].begin() + 12000 });
    ASSERT_GE (heard.size(), 2u);
    EXPECT_NEAR (heard[1], 60.0 / 97.0 * sampleRate / 3.0, 1.0);

    // A state restored between runs changes parameters: the next run tells the host, quiet or not.
    Instance other (world);
    other.activate();
    other.set ("drywet", 70.0f);
    other.process (std::vector<float> (64), std::vector<float> (64));
    const auto state = other.saveState();

    Instance instance (world);
    instance.activate();
    instance.process (std::vector<float> (64), std::vector<float> (64));
    EXPECT_TRUE (instance.parametersTold().empty());
    instance.restoreState (state);
    instance.process (std::vector<float> (64), std::vector<float> (64));
    const auto told = instance.parametersTold();
    EXPECT_NE (std::find (told.begin(), told.end(), "drywet"), told.end());
    instance.process (std::vector<float> (64), std::vector<float> (64));
    EXPECT_TRUE (instance.parametersTold().empty());
}

// A session or preset damaged on disk must open: its state is refused, the host hears so, and the
// instance keeps its values. JUCE's restore takes the size written in the state string on trust.
TEST (Lv2, ADamagedStateIsRefusedAndTheInstanceKeepsItsValues)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    const auto dryShare = [] (Instance& instance) { return instance.process (impulseAt (0, 64), std::vector<float> (64))[0][0]; };

    Instance saved (world);
    saved.activate();
    saved.set ("drywet", 70.0f);
    dryShare (saved);
    const auto state = saved.saveState();
    ASSERT_EQ (state.count (pluginUri + ":StateString"), 1u);

    for (const auto* damage : { "-1.AAAA", "3000000000.AAAA", "4294967295.AAAA", "12.A" })
    {
        SCOPED_TRACE (damage);
        auto damaged = state;
        damaged[pluginUri + ":StateString"].second = std::string (damage) + '\0';

        Instance reopened (world);
        reopened.activate();
        reopened.setPort ("drywet", 80.0f);
        dryShare (reopened);
        EXPECT_NE (reopened.restoreState (damaged), LV2_STATE_SUCCESS);
        EXPECT_NEAR (dryShare (reopened), 0.2f, 1.0e-6f);

        // The state as saved still opens, its port where it was saved.
        reopened.setPort ("drywet", world.defaultOf ("drywet"));
        EXPECT_EQ (reopened.restoreState (state), LV2_STATE_SUCCESS);
        reopened.process (std::vector<float> (2000), std::vector<float> (2000));
        EXPECT_NEAR (dryShare (reopened), 0.3f, 1.0e-6f);
    }

    // Port values that are no numbers are no port values: the ports, left where they were made,
    // change nothing of what the state holds.
    for (const auto* word : { "nan", "inf", "1e999", "-1e40" })
    {
        SCOPED_TRACE (word);
        auto damaged = state;
        std::string words;

        for (int i = 0; i < 13; ++i)
            words += std::string (i == 0 ? "" : " ") + word;

        damaged[pluginUri + ":PortValues"].second = words + '\0';

        Instance reopened (world);
        EXPECT_EQ (reopened.restoreState (damaged), LV2_STATE_SUCCESS);
        reopened.activate();
        EXPECT_NEAR (dryShare (reopened), 0.3f, 1.0e-6f);

        // Nor does a property set to a value that is no number move anything.
        reopened.set ("drywet", std::numeric_limits<float>::quiet_NaN());
        reopened.set ("sync", std::numeric_limits<float>::quiet_NaN());
        dryShare (reopened);
        EXPECT_NEAR (dryShare (reopened), 0.3f, 1.0e-6f);
        EXPECT_EQ (reopened.saveState()[pluginUri + ":StateString"], saved.saveState()[pluginUri + ":StateString"]);
    }
}

// Hosts that know only audio and control ports set the parameters through the control ports and
// never connect the control sequences, which are optional (PipeWire's filter-chain, GStreamer's
// lv2 element), some with no features at all and a frame a run (lv2apply): the plug-in plays as
// in a host that connects them, in runs of every length.
TEST (Lv2, HostsThatKnowOnlyAudioAndControlPortsHearTheSame)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    auto* optional = lilv_new_uri (world.world, LV2_CORE__connectionOptional);
    auto* atomClass = lilv_new_uri (world.world, LV2_ATOM__AtomPort);

    for (uint32_t i = 0; i < lilv_plugin_get_num_ports (world.plugin); ++i)
        if (const auto* port = lilv_plugin_get_port_by_index (world.plugin, i); lilv_port_is_a (world.plugin, port, atomClass))
            EXPECT_TRUE (lilv_port_has_property (world.plugin, port, optional)) << "port " << i << " is not connectionOptional";

    lilv_node_free (optional);
    lilv_node_free (atomClass);

    const auto left = impulseAt (0, 30000), right = impulseAt (11, 30000);
    const auto render = [&] (AtomPorts atoms, BlockLengthOffer offer, size_t runLength) {
        return rendered (world, offer, atoms, left, right, runLength, [] (Instance& instance) {
            instance.setPort ("sync", 0.0f);
            instance.setPort ("time1", 250.0f);
            instance.setPort ("subdiv1", 0.0f);   // "Straight"
            instance.setPort ("mode", 0.0f);      // "Ping-Pong"
        });
    };

    const auto expected = render (AtomPorts::connected, BlockLengthOffer::int32, blockSize);
    ASSERT_EQ (echoes (expected[0]).at (1), 12000) << "Time 1 of 250 ms, straight, was not heard";

    const struct
    {
        AtomPorts atoms;
        BlockLengthOffer offer;
        size_t runLength;
        const char* host;
    } cases[] {
        { AtomPorts::neverConnected, BlockLengthOffer::int32, blockSize, "never connected" },
        { AtomPorts::connectedToNull, BlockLengthOffer::int32, blockSize, "connected to null" },
        { AtomPorts::neverConnected, BlockLengthOffer::noLength, 10000, "never connected, runs split into pieces" },
        { AtomPorts::connectedToNull, BlockLengthOffer::noLength, 10000, "connected to null, runs split into pieces" },
        { AtomPorts::connectedToNull, BlockLengthOffer::noFeatures, 1, "connected to null, no features, a frame a run (lv2apply)" },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (render (c.atoms, c.offer, c.runLength) == expected) << c.host;
}

// A host reopening a session makes the instance, sets its ports as they were saved, restores its
// state, sends the parameters it stored as properties and runs it, in an order of its own (and
// Ardour loads sessions on other threads than it runs them): in every order the instance plays
// what was saved.
TEST (Lv2, AReopenedSessionPlaysWhatWasSavedInEveryOrder)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    // Set as Ardour's controls for the LV2 parameters set them: as properties, the ports left alone.
    const std::vector<std::pair<std::string, float>> saved { { "mode", 0.0f }, { "sync", 0.0f }, { "time1", 250.0f }, { "subdiv1", 0.0f } };
    Instance session (world);
    session.activate();

    for (const auto& [id, value] : saved)
        session.set (id, value);

    session.process (std::vector<float> (blockSize), std::vector<float> (blockSize));
    const auto state = session.saveState();

    enum Step
    {
        portValues,
        stateRestore,
        propertyValues,
        firstRun
    };

    std::array<Step, 4> order { portValues, stateRestore, propertyValues, firstRun };
    const char* names[] { "port values", "state", "properties", "first run" };

    do
    {
        Instance reopened (world);
        reopened.activate();
        std::string said;

        for (const auto step : order)
        {
            said += std::string (said.empty() ? "" : ", ") + names[step];

            switch (step)
            {
                case portValues:
                    for (const auto* port : { "mode", "sync", "time1", "subdiv1", "drywet" })
                        reopened.setPort (port, world.defaultOf (port));
                    break;
                case stateRestore: reopened.restoreState (state); break;
                case propertyValues:
                    for (const auto& [id, value] : saved)
                        reopened.set (id, value);
                    break;
                case firstRun: reopened.process (std::vector<float> (blockSize), std::vector<float> (blockSize)); break;
            }
        }

        // After the 20 ms ramps of whatever moved, the first repeat of a left impulse comes at 250 ms.
        reopened.process (std::vector<float> (2048), std::vector<float> (2048));
        const auto output = reopened.process (impulseAt (0, 13000), std::vector<float> (13000));
        EXPECT_EQ (echoes (output[0]), (std::vector<int> { 0, 12000 })) << said;
    } while (std::next_permutation (order.begin(), order.end()));
}

TEST (Lv2, ChoiceScalePointsSelectTheItemTheyName)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    for (const auto* tap : { "1", "2" })
    {
        const auto noteId = std::string ("note") + tap, subdivisionId = std::string ("subdiv") + tap;
        const auto channel = tap[0] == '1' ? 0 : 1;   // tap 1 takes the left input, tap 2 the right, in "Dual"

        /** Where the first echo of an impulse on the tap's side lands, or -1 for none. */
        const auto firstEcho = [&] (const std::string& id, float value) {
            Instance instance (world);
            EXPECT_TRUE (instance.isValid());
            instance.activate();
            instance.set ("drywet", 100.0f);
            instance.set (std::string ("fb") + tap, 0.0f);
            instance.set (noteId, 2.0f);          // "1/4"
            instance.set (subdivisionId, 0.0f);   // "Straight"
            instance.set (id, value);
            const auto input = impulseAt (0, 150000);
            const auto silence = std::vector<float> (input.size());
            const auto output = instance.process (channel == 0 ? input : silence, channel == 0 ? silence : input);
            const auto found = echoes (output[(size_t) channel]);
            return found.empty() ? -1 : found.front();
        };

        const auto notes = world.scalePoints (noteId);
        ASSERT_EQ (notes.size(), noteSamples.size()) << noteId;

        for (const auto& point : notes)
            EXPECT_EQ (firstEcho (noteId, point.value), (int) noteSamples.at (point.label)) << noteId << " " << point.label << " = " << point.value;

        const auto subdivisions = world.scalePoints (subdivisionId);
        ASSERT_EQ (subdivisions.size(), 4u) << subdivisionId;

        for (const auto& point : subdivisions)
        {
            const auto expected = point.label == "None" ? -1 : (int) std::round (24000.0 * subdivisionFactors.at (point.label));
            EXPECT_EQ (firstEcho (subdivisionId, point.value), expected) << subdivisionId << " " << point.label << " = " << point.value;
        }
    }

    // "Ping-Pong" sends the second repeat of a left impulse to the right; "Dual" keeps it left.
    const auto modes = world.scalePoints ("mode");
    ASSERT_EQ (modes.size(), 2u);

    for (const auto& point : modes)
    {
        Instance instance (world);
        instance.activate();
        instance.set ("mode", point.value);
        instance.set ("note1", 2.0f);
        instance.set ("subdiv1", 0.0f);
        instance.set ("subdiv2", 3.0f);   // "None"
        const auto output = instance.process (impulseAt (0, 60000), std::vector<float> (60000));
        const auto right = echoes (output[1]);
        EXPECT_EQ (right, point.label == "Ping-Pong" ? std::vector<int> { 48000 } : std::vector<int> {}) << "mode " << point.label;
    }
}

/** One activated instance of the bundle under test. */
struct Lv2Instance : ::testing::Test
{
    World world;
    std::unique_ptr<Instance> plugin;

    void SetUp() override
    {
        ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;
        plugin = std::make_unique<Instance> (world);
        ASSERT_TRUE (plugin->isValid());
        plugin->activate();
    }
};

TEST_F (Lv2Instance, ActivateStartsWithoutTheEchoesOfBefore)
{
    auto& instance = *plugin;
    instance.set ("fb1", 100.0f);
    instance.set ("fb2", 100.0f);
    const auto echoing = instance.process (impulseAt (0, 48000), impulseAt (0, 48000));
    ASSERT_FALSE (echoes (echoing[0]).empty());

    // As a host resets a plug-in, after an export for one.
    instance.deactivate();
    instance.activate();

    const auto silence = std::vector<float> (6 * 48000);
    const auto after = instance.process (silence, silence);

    for (const auto& channel : after)
        EXPECT_EQ (echoes (channel, 0.0f), std::vector<int> {});

    // And the instance plays on as before: its lines still hold whole seconds.
    instance.set ("fb1", 0.0f);
    const auto again = instance.process (impulseAt (0, 48000), std::vector<float> (48000));
    EXPECT_EQ (echoes (again[0]), (std::vector<int> { 0, 8000 }));
}

// Ardour on a mono track with strict I/O runs the plug-in with silence on its second input and
// keeps its first output only: that output carries the dry signal and the repeats of tap 1.
TEST_F (Lv2Instance, OnAMonoTrackTheFirstOutputPlaysTheDelay)
{
    const auto output = plugin->process (impulseAt (0, 30000), std::vector<float> (30000));
    EXPECT_EQ (echoes (output[0]), (std::vector<int> { 0, 8000, 16000, 24000 }));   // "1/8" "Triplet", 50 % feedback
    EXPECT_EQ (output[0][0], 0.5f);
    EXPECT_FLOAT_EQ (output[0][8000], 0.5f);
}

/** A client of the X server that moves a window of its own about, every fifth of a millisecond,
    so that every client listening to the screen's windows (JUCE's message thread does) often has
    input waiting, as on a desktop where windows move and redraw. */
class BusyXServer
{
public:
    BusyXServer() : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
            mover = std::thread ([this] { moveAbout(); });
    }

    ~BusyXServer()
    {
        stop = true;

        if (mover.joinable())
            mover.join();

        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool isRunning() const { return display != nullptr; }

private:
    void moveAbout()
    {
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 1, 1, 0, 0, 0);

        for (int x = 0; ! stop; x = (x + 1) % 100)
        {
            XMoveWindow (display, window, x, 0);
            XSync (display, False);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        XDestroyWindow (display, window);
        XSync (display, False);
    }

    Display* display;
    std::atomic<bool> stop { false };
    std::thread mover;
};

// An instance closes the X connection JUCE's message thread opens as it starts; the connection's
// callback, due in the same round of that thread as the closing, read the closed connection (a
// hang or a crash in jalv on a busy machine, a use after free under AddressSanitizer).
TEST (Lv2, InstancesStartWhileTheXServerTalks)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;
    BusyXServer server;

    if (! server.isRunning())
        GTEST_SKIP() << "no X display";

    for (int i = 0; i < 30; ++i)
    {
        Instance instance (world);
        ASSERT_TRUE (instance.isValid());
        instance.activate();
        instance.process (std::vector<float> (blockSize), std::vector<float> (blockSize));
    }
}

#ifdef OLVA_TIMER_RACE_TEST
// The plug-in's parameter tree copies the values a host sets into its state on a timer, on a
// thread of the plug-in's own, while a host frees an instance on a thread of its own. Only a
// ThreadSanitizer build can tell whether the two race, so only that build compiles this test:
// compiled into the AddressSanitizer build, it made LeakSanitizer's scan at exit crash in every
// run ("Tracer caught signal 11", reading a stale record of the main thread's thread-local
// storage, which JUCE's message thread for plug-ins leaves behind), even when no test ran it.
TEST (Lv2, InstancesFreedWhileTheirTimersRun)
{
    World world;
    ASSERT_NE (world.plugin, nullptr) << "no " << pluginUri << " in " << bundlePath;

    // Values change in every block, so that the tree is often copying them when an instance goes.
    for (int i = 0; i < 60; ++i)
    {
        Instance instance (world);
        ASSERT_TRUE (instance.isValid());
        instance.activate();

        for (int block = 0; block < 2 + i % 4; ++block)
        {
            for (const auto* id : { "time1", "time2", "fb1", "fb2", "pan1", "pan2", "drywet" })
                instance.set (id, (float) ((i + block) % 7));

            instance.process (std::vector<float> (blockSize), std::vector<float> (blockSize));
            std::this_thread::sleep_for (std::chrono::milliseconds (7));
        }
    }
}
#endif

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s PATH/olva.lv2\n", argv[0]);
        return 2;
    }

    bundlePath = argv[1];
    return RUN_ALL_TESTS();
}
