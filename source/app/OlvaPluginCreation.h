#pragma once

namespace juce
{
class AudioProcessor;
}

namespace olva
{
/** The processor that createPluginFilter made last on the calling thread, or nullptr. A plug-in
    wrapper that needs to know which processor an instance it just made holds reads it here. */
juce::AudioProcessor*& lastCreatedPlugin();
}
