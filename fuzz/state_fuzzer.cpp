// Arbitrary bytes as a state block: restoring must not crash, and the state written
// afterwards must be well formed with every parameter inside its range.

#include "FuzzSupport.h"

using namespace olva;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Never destroyed: JUCE's own statics may be gone by the time exit handlers would run.
    static auto* initialiser = new juce::ScopedJuceInitialiser_GUI();
    static auto& processor = *new OlvaAudioProcessor();
    juce::ignoreUnused (initialiser);

    processor.setStateInformation (data, (int) size);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    olva::fuzz::requireWellFormedBlock (block);
    olva::fuzz::requireParametersInRange (processor);
    return 0;
}
