#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tl::test
{

// Records every area of a component that is asked to repaint (its own and its children's,
// in its coordinates) and otherwise paints the component as usual. A snapshot paints
// everything and can never show a missed repaint; this log can.
class RepaintLog : public juce::CachedComponentImage
{
public:
    explicit RepaintLog (juce::Component& c) : component (c) { component.setCachedComponentImage (this); }
    ~RepaintLog() override = default; // the component owns and deletes the log

    void paint (juce::Graphics& g) override { component.paintEntireComponent (g, false); }
    bool invalidateAll() override
    {
        areas.add (component.getLocalBounds());
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;

    bool covers (juce::Rectangle<int> area) const { return areas.containsRectangle (area); }
    bool touches (juce::Rectangle<int> area) const { return areas.intersectsRectangle (area); }
    void clear() { areas.clear(); }

private:
    juce::Component& component;
};

} // namespace tl::test
