#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own message-loop step (the one MessageManager's dispatch loop calls).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace olva::test
{
/** Runs the message loop on this (the message) thread for about the given time. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
}
