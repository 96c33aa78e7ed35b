#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tl::test
{

// One run of text as a component painted it: the characters of its glyphs (whitespace collapsed
// to single spaces), where it sits in the painted component, and its font height.
struct DrawnText
{
    juce::String text;
    juce::Rectangle<float> bounds;
    float height = 0.0f;
};

// Paints a component with its children into an image and keeps every glyph drawn, turned back
// into characters, so tests can ask what a view wrote and where without reading pixels.
class DrawnTextRecorder
{
public:
    // Paints at a scale of 1; the image is kept for pixel checks.
    explicit DrawnTextRecorder (juce::Component& component);

    const std::vector<DrawnText>& texts() const { return lines; }
    const juce::Image& image() const { return picture; }

    // The first run whose text equals (or, with partial, contains) the given text once
    // whitespace is collapsed; null when none.
    const DrawnText* find (const juce::String& text, bool partial = false) const;
    bool contains (const juce::String& text) const { return find (text, true) != nullptr; }

    // All runs joined with " | ", for failure messages.
    juce::String describe() const;

private:
    juce::Image picture;
    std::vector<DrawnText> lines;
};

// Whitespace collapsed to single spaces and trimmed.
juce::String collapseSpaces (const juce::String& text);

} // namespace tl::test
