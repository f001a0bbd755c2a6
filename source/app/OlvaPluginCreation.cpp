// The plug-in's entry point: every format's wrapper makes its processor here.

#include "OlvaPluginCreation.h"
#include "processor/OlvaAudioProcessor.h"

juce::AudioProcessor*& olva::lastCreatedPlugin()
{
    static thread_local juce::AudioProcessor* processor = nullptr;
    return processor;
}

juce::AudioProcessorListener*& olva::firstListenerOfNextPlugin()
{
    static thread_local juce::AudioProcessorListener* listener = nullptr;
    return listener;
}

std::function<std::unique_ptr<olva::AppTempo>()>& olva::appTempoMaker()
{
    static std::function<std::unique_ptr<AppTempo>()> maker;
    return maker;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new olva::OlvaAudioProcessor();

    if (auto*& listener = olva::firstListenerOfNextPlugin())
    {
        processor->addListener (listener);
        listener = nullptr;
    }

    if (processor->wrapperType == juce::AudioProcessor::wrapperType_Standalone && olva::appTempoMaker())
        processor->useAppTempo (olva::appTempoMaker()());

    return olva::lastCreatedPlugin() = processor;
}
