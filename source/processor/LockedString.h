#pragma once

#include <juce_core/juce_core.h>

namespace olva
{
/** A string that more than one thread may read and write, for state that a host may set from a
    background thread while the editor reads it on the message thread. Each access holds a short
    lock; the audio thread never uses it. */
class LockedString
{
public:
    LockedString& operator= (const juce::String& newText)
    {
        const juce::ScopedLock hold (lock);
        text = newText;
        return *this;
    }

    operator juce::String() const
    {
        const juce::ScopedLock hold (lock);
        return text;
    }

    bool isNotEmpty() const { return juce::String (*this).isNotEmpty(); }
    void clear() { *this = juce::String(); }

    friend bool operator== (const LockedString& a, const juce::String& b) { return juce::String (a) == b; }

private:
    juce::CriticalSection lock;
    juce::String text;
};
}
