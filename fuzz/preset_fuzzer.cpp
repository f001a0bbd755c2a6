// Arbitrary bytes as a preset file, loaded the way the editor's Load command loads one.

#include "FuzzSupport.h"
#include "editor/OlvaAudioProcessorEditor.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static juce::TemporaryFile home ("olva-fuzz-home");
    static const bool homeReady = [] { home.getFile().createDirectory(); return setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1) == 0; }();
    static OlvaAudioProcessor processor;
    static OlvaAudioProcessorEditor editor (processor);
    olva::fuzz::require (homeReady, "a private HOME");

    const auto file = home.getFile().getChildFile ("input.olva");
    file.replaceWithData (data, size);
    editor.loadChosenFile (file);

    olva::fuzz::require (processor.currentPresetFile == file.getFullPathName(), "the loaded file is the current preset");
    olva::fuzz::requireParametersInRange (processor);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    olva::fuzz::requireWellFormedBlock (block);
    return 0;
}
