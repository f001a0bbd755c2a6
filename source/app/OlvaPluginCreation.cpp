// The plug-in's entry point: every format's wrapper makes its processor here.

#include "OlvaPluginCreation.h"
#include "processor/OlvaAudioProcessor.h"

juce::AudioProcessor*& olva::lastCreatedPlugin()
{
    static thread_local juce::AudioProcessor* processor = nullptr;
    return processor;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return olva::lastCreatedPlugin() = new olva::OlvaAudioProcessor();
}
