#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours of Olva's window. Everything else keeps JUCE's default look. */
namespace olva::palette
{
// clang-format off
inline const juce::Colour background      { 0xff1f1f1f };
inline const juce::Colour header          { 0xff2a2a2a };
inline const juce::Colour title           { 0xffffffff };
inline const juce::Colour caption         { 0xffd3d3d3 };
inline const juce::Colour panSide         { 0xff808080 };
inline const juce::Colour tempoActive     { 0xffffffff };
inline const juce::Colour tempoDimmed     { 0xff525252 };
inline const juce::Colour sliderTrack     { 0xff4caf50 };
inline const juce::Colour sliderBody      { 0xff42a2c8 };   // background and thumb
inline const juce::Colour switchOnFill    { 0xff2e7d32 };
inline const juce::Colour switchOnLine    { 0xff66bb6a };
inline const juce::Colour switchOffFill   { 0xff424242 };
inline const juce::Colour switchOffLine   { 0xff555555 };
inline const juce::Colour switchKnob      { 0xfff5f5f5 };
inline const juce::Colour switchText      { 0xffffffff };
inline const juce::Colour iconAtRest      { 0xffd3d3d3 };
inline const juce::Colour iconHighlighted { 0xffffffff };
inline const juce::Colour iconPressed     { 0xffbdbdbd };
// clang-format on
}
