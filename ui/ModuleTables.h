#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tl::ui
{

// The four modules of the chain, by module index: 0 Dynamics, 1 Tone, 2 Space, 3 Finish.
extern const char* const moduleNames[4];
extern const char* const modulePrefixes[4];

// The module's colour; the accent for any other index.
juce::Colour moduleColour (int module);

// The module's prefix followed by suffix: ("dyn_", "macro") gives "dyn_macro".
juce::String moduleParamId (int module, const char* suffix);

// The module's five Character names, built once per process.
const juce::StringArray& characterNames (int module);

// The flat panel behind the INPUT and OUTPUT strips and the module cards.
void drawPanel (juce::Graphics& g, juce::Rectangle<int> r, float cornerSize);

// A group's heading on a detail page.
void drawGroupHeading (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification);

} // namespace tl::ui
