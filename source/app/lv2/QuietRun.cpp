#include "QuietRun.h"

#include <algorithm>

namespace olva::lv2
{
namespace
{
    bool holdsNoEvent (const LV2_Atom_Sequence* sequence) noexcept
    {
        return sequence == nullptr || sequence->atom.size <= sizeof (LV2_Atom_Sequence_Body);
    }

    /** The audio ports allow the processor to work in the outputs: each output is its own input
        or no input at all (a host that crossed the channels over is left to JUCE). */
    bool outputsCanHoldTheInputs (const Instance& instance) noexcept
    {
        const auto& audio = instance.audio;

        if (std::find (audio.begin(), audio.end(), nullptr) != audio.end())
            return false;

        return (audio[2] == audio[0] || audio[2] != audio[1]) && (audio[3] == audio[1] || audio[3] != audio[0]);
    }
}

bool runQuietly (Instance& instance, uint32_t numFrames) noexcept
{
    auto* processor = instance.processor;

    if (processor == nullptr || ! holdsNoEvent (instance.controlIn) || ! outputsCanHoldTheInputs (instance)
        || (instance.enabled != nullptr && *instance.enabled <= 0.5f) || processor->isSuspended())
        return false;

    // Taken last, and only left unread when this run is quiet: news taken here is sent by JUCE's
    // run() that follows, which looks for what to send after this.
    if (instance.news.take())
        return false;

    processor->setNonRealtime (instance.freeWheeling != nullptr && *instance.freeWheeling > 0.5f);

    for (size_t channel = 0; channel < 2; ++channel)
        if (instance.audio[channel + 2] != instance.audio[channel])
            std::copy_n (instance.audio[channel], numFrames, instance.audio[channel + 2]);

    float* const outputs[] { instance.audio[2], instance.audio[3] };
    auto& buffer = instance.quietAudio;
    buffer.setDataToReferTo (outputs, 2, (int) numFrames);
    instance.quietMidi.clear();

    {
        // JUCE's run() forgets the host's time position before each run and learns it again from
        // the run's events: a run without events has none, so the processor gets no play head.
        auto* playHead = processor->getPlayHead();
        processor->setPlayHead (nullptr);

        // Without the callback lock JUCE's run() takes: in this plug-in it orders the run against
        // nothing but suspendProcessing(), which nothing calls (the suspension is still looked at,
        // above). A part that comes to suspend processing brings the lock back here.
        processor->processBlock (buffer, instance.quietMidi);

        processor->setPlayHead (playHead);
    }

    if (instance.latency != nullptr)
        *instance.latency = (float) processor->getLatencySamples();

    // What JUCE's run() writes when it has nothing to say: an empty sequence.
    if (auto* out = instance.controlOut; out != nullptr && out->atom.size >= sizeof (LV2_Atom_Sequence_Body))
    {
        out->atom = { sizeof (LV2_Atom_Sequence_Body), instance.sequenceType };
        out->body = { 0, 0 };
    }

    return true;
}
}
