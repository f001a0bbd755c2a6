/*
 * Acts as a small command-line host that loads a VST3 bundle through JUCE and exercises it from
 * outside. runHostCheck picks one of four commands, and each loads its plug-in through loadPlugin,
 * prints results to stdout and returns an exit code: 0 for success, 1 for a failure, 2 for
 * unusable arguments. Parameters are found by their displayed names and set from text, as a user
 * would do it. The printed parameter lines also serve as the comparison when a rendered state is
 * restored into a second instance.
 */
#include "HostCheck.h"

#include "MessageLoop.h"
#include "processor/FixedTempoPlayHead.h"

#include <cstdio>
#include <optional>

using namespace olva;
using namespace olva::test;

namespace
{
// Promised to the plug-in as the largest block; the last block of a render is shorter.
constexpr int blockSize = 512;

// Flushed line by line, so that the output so far is not lost if a plug-in brings the process
// down.
void say (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

int fail (const juce::String& why)
{
    std::fprintf (stderr, "host-check: %s\n", why.toRawUTF8());
    return 1;
}

// Returns null with error filled in, so callers test the pointer first. Only the first plug-in
// found in a bundle is used.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::String& bundle, double rate, juce::String& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundle);

    if (found.isEmpty())
    {
        error = "no VST3 plug-in in " + bundle;
        return {};
    }

    return format.createInstanceFromDescription (*found[0], rate, blockSize, error);
}

/** Each parameter as "name = text (normalised value)", the value to nine places. */
juce::StringArray parameterLines (juce::AudioProcessor& plugin, bool defaults)
{
    juce::StringArray lines;

    for (auto* parameter : plugin.getParameters())
    {
        // The text is made from this value rather than from the current setting, so defaults can
        // be listed without changing the plug-in.
        const auto value = defaults ? parameter->getDefaultValue() : parameter->getValue();
        lines.add ("  " + parameter->getName (100) + " = " + parameter->getText (value, 100) + " (" + juce::String (value, 9) + ")");
    }

    return lines;
}

struct Setting
{
    const char* parameter;
    const char* text;   // as a musician types it into the host's parameter field
};

/** The test renders: synced taps at a host tempo and free times that fall between samples, at
    44.1 and 48 kHz, in both routings. */
struct RenderCase
{
    const char* name;
    double rate;
    std::optional<double> bpm;
    std::vector<Setting> settings;
};

const std::vector<RenderCase>& renderCases()
{
    // At 100 bpm a quarter note lasts 600 ms, so a dotted eighth is 300 x 1.5 = 450 ms and a
    // quarter triplet 600 x 2/3 = 400 ms. At 44.1 kHz these are whole sample counts, 19845 and
    // 17640.
    static const std::vector<Setting> synced {
        { "Tempo-Sync", "On" },
        { "Modus", "Ping-Pong" },
        { "Notenart 1", "1/8" },
        { "Betonung 1", "Dot" },
        { "Notenart 2", "1/4" },
        { "Betonung 2", "Triplet" },
        { "Feedback 1 [%]", "45" },
        { "Feedback 2 [%]", "60" },
        { "Pan 1 [%]", "-30" },
        { "Pan 2 [%]", "70" },
        { "Dry/Wet [%]", "50" },
    };
    // At 44.1 kHz, 123 ms is 5424.3 samples and 377 ms is 16625.7, so both fall between samples.
    // At 48 kHz they are exactly 5904 and 18096.
    static const std::vector<Setting> free {
        { "Tempo-Sync", "Off" },
        { "Modus", "Dual" },
        { "Time 1 [ms]", "123" },
        { "Time 2 [ms]", "377" },
        { "Feedback 1 [%]", "70" },
        { "Feedback 2 [%]", "35" },
        { "Pan 1 [%]", "-100" },
        { "Pan 2 [%]", "25" },
        { "Dry/Wet [%]", "65" },
    };
    // Each name becomes the file name of an .f32 and a .state file, so two cases must not share
    // one.
    static const std::vector<RenderCase> cases { { "synced-100bpm-44100", 44100.0, 100.0, synced },
                                                 { "synced-100bpm-48000", 48000.0, 100.0, synced },
                                                 { "free-44100", 44100.0, std::nullopt, free },
                                                 { "free-48000", 48000.0, std::nullopt, free } };
    return cases;
}

/** Three seconds: an impulse on each side at the start, then half a second of noise from the
    same generator everywhere, then the repeats ringing out. */
float testSignal (int frame, int channel, double rate)
{
    // The right impulse comes 100 frames later and is negative, so the two sides can be told apart
    // in the output.
    if (frame == (channel == 0 ? 0 : 100))
        return channel == 0 ? 1.0f : -1.0f;

    // At 44.1 kHz the noise covers frames 44100 to 66149.
    const auto noiseStart = static_cast<int> (rate), noiseEnd = noiseStart + static_cast<int> (rate / 2);

    if (frame < noiseStart || frame >= noiseEnd)
        return 0.0f;

    // Each sample is hashed from its own position with no running state, so the signal does not
    // depend on how it is split into blocks. Left gets odd inputs and right even ones: frame 0
    // gives 1 and 2, frame 1 gives 3 and 4. Unsigned overflow wraps by definition.
    auto state = static_cast<juce::uint32> ((frame - noiseStart) * 2 + channel + 1) * 2654435761u;
    state ^= state >> 15;
    state *= 2246822519u;
    state ^= state >> 13;
    // 24 bits fit a float exactly, and the result lies from -0.5 up to but not including 0.5.
    return static_cast<float> (state & 0xffffff) / static_cast<float> (0x1000000) - 0.5f;
}

int scan (const juce::String& folder)
{
    juce::VST3PluginFormat format;
    // Without a folder the usual VST3 locations of the platform are searched.
    const auto where = folder.isEmpty() ? format.getDefaultLocationsToSearch() : juce::FileSearchPath (folder);
    say ("searching " + where.toString());

    for (const auto& file : format.searchPathsForPlugins (where, true, false))
    {
        say ("found " + file);
        juce::String error;
        auto plugin = loadPlugin (file, 48000.0, error);

        if (plugin == nullptr)
            return fail ("cannot load " + file + ": " + error);

        const auto description = plugin->getPluginDescription();
        say ("name " + description.name + " by " + description.manufacturerName + ", version " + description.version);
        say ("buses " + juce::String (plugin->getMainBusNumInputChannels()) + " in, " + juce::String (plugin->getMainBusNumOutputChannels()) + " out");
        say ("parameters " + juce::String (plugin->getParameters().size()) + ", with their defaults:");
        say (parameterLines (*plugin, true).joinIntoString ("\n"));
    }

    // Also reached when nothing was found; only a bundle that cannot be loaded makes the scan
    // fail.
    return 0;
}

int render (const juce::String& bundle, const juce::File& folder)
{
    folder.createDirectory();

    for (const auto& renderCase : renderCases())
    {
        juce::String error;
        // A new instance for each case, so no repeats or settings carry over from the one before.
        auto plugin = loadPlugin (bundle, renderCase.rate, error);

        if (plugin == nullptr)
            return fail (error);

        for (const auto& setting : renderCase.settings)
        {
            auto* parameter = parameterNamed (*plugin, setting.parameter);

            if (parameter == nullptr)
                return fail (juce::String ("no parameter named ") + setting.parameter);

            // The plug-in converts the text to a normalised value itself, so its own parsing is
            // exercised as well.
            parameter->setValueNotifyingHost (parameter->getValueForText (setting.text));
        }

        FixedTempoPlayHead playHead;
        playHead.bpm = renderCase.bpm;
        plugin->setPlayHead (&playHead);
        plugin->setPlayConfigDetails (2, 2, renderCase.rate, blockSize);
        plugin->prepareToPlay (renderCase.rate, blockSize);

        const auto numFrames = static_cast<int> (3 * renderCase.rate);
        juce::AudioBuffer<float> block (2, blockSize), output (2, numFrames);
        juce::MidiBuffer midi;

        for (int start = 0; start < numFrames; start += blockSize)
        {
            // 132300 frames at 44.1 kHz make 258 full blocks and one of 204; 144000 frames at 48
            // kHz end with a block of 128.
            const auto length = juce::jmin (blockSize, numFrames - start);
            // Shrinks without reallocating. Old content need not survive, as every sample is
            // written next.
            block.setSize (2, length, false, false, true);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                    block.setSample (channel, i, testSignal (start + i, channel, renderCase.rate));

            // Works in place: the input in block is replaced by the output, which is then copied
            // out.
            plugin->processBlock (block, midi);

            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom (channel, start, block, channel, 0, length);
        }

        plugin->releaseResources();
        // playHead is declared after plugin and so is destroyed first; the plug-in must not keep a
        // pointer to it.
        plugin->setPlayHead (nullptr);

        // The output, left then right, as little-endian 32-bit floats.
        juce::FileOutputStream audio (folder.getChildFile (juce::String (renderCase.name) + ".f32"));
        // A FileOutputStream opens an existing file at its end, so without these two calls a
        // second run would append to the first.
        audio.setPosition (0);
        audio.truncate();

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < numFrames; ++i)
                audio.writeFloat (output.getSample (channel, i));

        // The state after the settings, and a fresh instance given it back.
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        folder.getChildFile (juce::String (renderCase.name) + ".state").replaceWithData (state.getData(), state.getSize());

        auto restored = loadPlugin (bundle, renderCase.rate, error);

        if (restored == nullptr)
            return fail (error);

        restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        // Compared as printed, so a difference too small for nine decimal places does not count.
        const auto before = parameterLines (*plugin, false), after = parameterLines (*restored, false);

        if (before != after)
            return fail (juce::String (renderCase.name) + ": the state round trip changed values:\n" + before.joinIntoString ("\n")
                         + "\nbecame\n" + after.joinIntoString ("\n"));

        say (juce::String (renderCase.name) + ": " + juce::String (numFrames) + " frames rendered, state of "
             + juce::String (state.getSize()) + " bytes restores the same values");
    }

    return 0;
}

int restore (const juce::String& bundle, const juce::File& stateFile)
{
    juce::MemoryBlock state;

    if (! stateFile.loadFileAsData (state))
        return fail ("cannot read " + stateFile.getFullPathName());

    juce::String error;
    auto plugin = loadPlugin (bundle, 48000.0, error);

    if (plugin == nullptr)
        return fail (error);

    // Applied to a new instance, so the printed values can be set against those of the plug-in
    // that wrote the state.
    plugin->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    say (parameterLines (*plugin, false).joinIntoString ("\n"));
    return 0;
}

int showEditor (const juce::String& bundle, int seconds)
{
    juce::String error;
    auto plugin = loadPlugin (bundle, 48000.0, error);

    if (plugin == nullptr)
        return fail (error);

    auto window = std::make_unique<juce::DocumentWindow> ("olva-host-check", juce::Colours::black, 0, true);
    window->setUsingNativeTitleBar (true);
    // The window takes ownership of the editor and adopts its size. A plug-in without an editor
    // leaves the content null, which is checked next.
    window->setContentOwned (plugin->createEditorIfNeeded(), true);

    if (window->getContentComponent() == nullptr)
        return fail ("the plug-in made no editor");

    window->setTopLeftPosition (40, 40);
    window->setVisible (true);
    say ("editor open, " + juce::String (window->getContentComponent()->getWidth()) + " x "
         + juce::String (window->getContentComponent()->getHeight()));

    // The editor can paint and react only while messages are pumped; an argument of 5 keeps it
    // open for 5000 ms.
    olva::test::pumpMessages (seconds * 1000);

    window.reset();   // the editor goes first, then the plug-in it belongs to
    plugin.reset();
    say ("editor closed");
    return 0;
}
}   // namespace

// The match is exact, including case and units as in "Pan 1 [%]". Null means there is no such
// parameter, and callers must check for it.
juce::AudioProcessorParameter* olva::test::parameterNamed (juce::AudioProcessor& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;

    return nullptr;
}

int olva::test::runHostCheck (int argc, char* argv[])
{
    // Has to exist before a plug-in is loaded, and stays until the command has returned and its
    // plug-ins are gone.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;

    // Element 0 is taken as the command, so the caller must leave out the program name.
    for (int i = 0; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    // A StringArray returns an empty string for an index out of range. No arguments therefore end
    // at the usage text, and a bare "scan" passes an empty folder.
    const auto command = args[0];
    const auto here = juce::File::getCurrentWorkingDirectory();

    if (command == "scan" && args.size() <= 2)
        return scan (args[1]);

    // getChildFile() resolves a relative path against the working directory and takes an absolute
    // one as it is.
    if (command == "render" && args.size() == 3)
        return render (here.getChildFile (args[1]).getFullPathName(), here.getChildFile (args[2]));

    if (command == "restore" && args.size() == 3)
        return restore (here.getChildFile (args[1]).getFullPathName(), here.getChildFile (args[2]));

    if (command == "editor" && args.size() == 3)
        return showEditor (here.getChildFile (args[1]).getFullPathName(), args[2].getIntValue());

    std::fprintf (stderr, "usage: host-check scan [FOLDER] | render BUNDLE OUT_FOLDER | restore BUNDLE STATE_FILE | editor BUNDLE SECONDS\n");
    return 2;
}
