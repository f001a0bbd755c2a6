#pragma once

#include "processor/OlvaAudioProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

/** libFuzzer's entry point, which each target defines. */
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

namespace olva::fuzz
{
/** Stops the fuzzer with a message when an invariant breaks. */
inline void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

/** Every parameter must hold a value its range allows: a finite whole number inside the range. */
inline void requireParametersInRange (OlvaAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto value = processor.apvts.getRawParameterValue (ranged->getParameterID())->load();
        const auto& range = ranged->getNormalisableRange();

        require (std::isfinite (value), "a parameter that is not a number");
        require (value >= range.start && value <= range.end, "a parameter outside its range");
        require (value == std::round (value), "a parameter between whole numbers");
    }
}

/** A state block as the framework writes it: magic, length, one line of XML, a zero byte. */
inline void requireWellFormedBlock (const juce::MemoryBlock& block)
{
    const auto* bytes = static_cast<const char*> (block.getData());
    require (block.getSize() > 9, "a state block too short");
    require (juce::ByteOrder::littleEndianInt (bytes) == 0x21324356, "a state block without its magic");
    require (juce::ByteOrder::littleEndianInt (bytes + 4) == block.getSize() - 9, "a state block with a wrong length");
    require (bytes[block.getSize() - 1] == 0, "a state block without its closing zero");
    require (juce::parseXML (juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9)) != nullptr, "a state block whose XML does not parse");
}
}
