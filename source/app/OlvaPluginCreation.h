#pragma once

#include <functional>
#include <memory>

namespace juce
{
class AudioProcessor;
class AudioProcessorListener;
}

namespace olva
{
class AppTempo;

/** What makes the app's tempo (Link, JACK transport, the tempo the musician sets): the app's own
    code sets it before the processor is made; the plug-ins leave it empty. */
std::function<std::unique_ptr<AppTempo>()>& appTempoMaker();

/** The processor that createPluginFilter made last on the calling thread, or nullptr. A plug-in
    wrapper that needs to know which processor an instance it just made holds reads it here. */
juce::AudioProcessor*& lastCreatedPlugin();

/** A listener that the next processor createPluginFilter makes on the calling thread gets before
    any other, so that it hears last of everything the processor tells its listeners: a layer
    around a JUCE wrapper that must know what the wrapper heard sets it. Used once, then empty. */
juce::AudioProcessorListener*& firstListenerOfNextPlugin();
}
