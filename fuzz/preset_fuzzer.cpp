// Arbitrary bytes as a preset file, through every door a preset comes in by: the editor's Load
// command, the preset selector, and olva-render's --preset.

#include "FuzzSupport.h"
#include "EditorTestAccess.h"   // tests/support: the editor lets this reach its preset bar, as it lets the tests
#include "presets/PresetFile.h"
#include "render/OlvaRender.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace olva;

namespace
{
struct PrivateHome
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("olva-fuzz-home", {});
    ~PrivateHome() { folder.deleteRecursively(); }
    juce::File getFile() const { return folder; }
};

void requireUsableState (OlvaAudioProcessor& processor)
{
    olva::fuzz::requireParametersInRange (processor);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    olva::fuzz::requireWellFormedBlock (block);
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // JUCE objects are never destroyed: JUCE's own statics may be gone by the time exit handlers
    // would run. The private HOME is removed at exit.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    static const PrivateHome home;
    static const bool homeReady = [] { return home.getFile().createDirectory() && setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1) == 0; }();
    static auto& processor = *new OlvaAudioProcessor();
    static auto& editor = *new OlvaAudioProcessorEditor (processor);
    static const auto input = [] {
        const auto file = home.getFile().getChildFile ("click.wav");
        juce::AudioBuffer<float> click (2, 64);
        click.clear();
        click.setSample (0, 0, 1.0f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 2, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (click, 0, click.getNumSamples());
        return file;
    }();
    juce::ignoreUnused (initialiser);
    olva::fuzz::require (homeReady, "a private HOME");

    const auto file = PresetFile::folder().getChildFile ("input.olva");
    // Not replaceWithData: it deletes the file when there are no bytes.
    file.deleteFile();
    olva::fuzz::require (file.create() && file.appendData (data, size), "the input file written");

    auto bar = EditorTestAccess { editor }.presetBar();
    bar.loadChosenFile (file);
    olva::fuzz::require (processor.presets.currentPath() == file.getFullPathName(), "the loaded file is the current preset");
    requireUsableState (processor);

    processor.presets.takeCurrentFromState ({});
    bar.refresh();
    bar.selector.setSelectedId (0, juce::dontSendNotification);
    bar.selector.setSelectedId (1, juce::sendNotificationSync);
    requireUsableState (processor);

    juce::MemoryOutputStream out, err;
    RenderEnvironment environment { out, err, false, nullptr, {} };
    const auto status = runOlvaRender ({ "--force", "--no-tail", "--preset", file.getFullPathName(), input.getFullPathName(),
                                         home.getFile().getChildFile ("out.wav").getFullPathName() },
                                       environment);
    olva::fuzz::require (status == 0 || status == 1, "olva-render ends a render or refuses the preset");
    return 0;
}
