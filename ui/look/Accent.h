#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tl::ui
{
// A widget's accent colour travels as the component property "accent" (its ARGB value), so the look
// and feel can read it from any component it draws.
void setAccent (juce::Component& component, juce::Colour colour);
juce::Colour getAccent (const juce::Component& component, juce::Colour fallback);
} // namespace tl::ui
