#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tl::ui
{
// Card background: a dark vertical gradient with a 1 px outline.
void drawCard (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize);

// A curve through the first point, the midpoints between neighbours and the last point, bending at
// every input point.
juce::Path smoothPath (const std::vector<juce::Point<float>>& points);

// Three dots in a row, centred in r: the embedded fonts have no U+22EF, so buttons that show it draw
// it with this.
void drawEllipsisDots (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, float dotSize);
} // namespace tl::ui
