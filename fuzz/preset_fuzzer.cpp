// Arbitrary bytes as a preset file, loaded the way the editor's Load command loads one.

#include "FuzzSupport.h"
#include "editor/OlvaAudioProcessorEditor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // JUCE objects are never destroyed: JUCE's own statics may be gone by the time exit handlers
    // would run. The private HOME is removed at exit.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    static const struct PrivateHome
    {
        juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("olva-fuzz-home", {});
        ~PrivateHome() { folder.deleteRecursively(); }
        juce::File getFile() const { return folder; }
    } home;
    static const bool homeReady = [] { return home.getFile().createDirectory() && setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1) == 0; }();
    static auto& processor = *new OlvaAudioProcessor();
    static auto& editor = *new OlvaAudioProcessorEditor (processor);
    juce::ignoreUnused (initialiser);
    olva::fuzz::require (homeReady, "a private HOME");

    const auto file = home.getFile().getChildFile ("input.olva");
    // Not replaceWithData: it deletes the file when there are no bytes.
    file.deleteFile();
    olva::fuzz::require (file.create() && file.appendData (data, size), "the input file written");
    editor.loadChosenFile (file);

    olva::fuzz::require (processor.currentPresetFile == file.getFullPathName(), "the loaded file is the current preset");
    olva::fuzz::requireParametersInRange (processor);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    olva::fuzz::requireWellFormedBlock (block);
    return 0;
}
