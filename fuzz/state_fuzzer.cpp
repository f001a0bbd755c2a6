// Arbitrary bytes as a state block: restoring must not crash, and the state written
// afterwards must be well formed with every parameter inside its range.

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    static OlvaAudioProcessor processor;

    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    olva::fuzz::requireWellFormedBlock (block);
    olva::fuzz::requireParametersInRange (processor);
    return 0;
}
