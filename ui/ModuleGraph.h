#pragma once

#include "MeterFrame.h"
#include "../engine/Settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tl::ui
{

// A live picture on a detail page. The main view's timer hands every graph the settings and the
// meter frame of each tick, shown or not, so its histories are current when its page opens.
// A graph only stores what it needs in update(); all drawing happens in paint().
class ModuleGraph : public juce::Component
{
public:
    ModuleGraph();
    ~ModuleGraph() override;

    virtual void update (const tl::Settings& settings, const MeterFrame& frame) = 0;

    static constexpr int historySize = 150;

protected:
    // Inner size of the picture: 14-px side margins, 12-px top and bottom margins.
    struct InnerSize
    {
        float width, height;
    };

    // The card behind every picture; returns the size inside its margins.
    InnerSize drawBackground (juce::Graphics& g) const;

    // Ring position k (0 oldest .. historySize - 1 newest) as an array index.
    int ringIndex (int position) const noexcept { return (writeIndex + position) % historySize; }
    int newestIndex() const noexcept { return ringIndex (historySize - 1); }
    void advanceRing() noexcept { writeIndex = (writeIndex + 1) % historySize; }

    tl::Settings settings;
    int writeIndex = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleGraph)
};

// The straight line from `from` to `to` as 4-on, 4-off dashes of the given thickness.
void drawDashedLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, juce::Colour colour, float thickness);

// The area between a curve and baseY - 1, shaded from baseY (alpha 82) towards farY (alpha 10):
// with farY below baseY the shade hangs down from a top edge.
void fillUnderCurve (juce::Graphics& g, const juce::Path& curve, float x0, float x1, float baseY, float farY, juce::Colour colour);

// The area between a curve and closeY, shaded from gradientTopY (alphaTop) to closeY (alphaBottom).
void fillUnderCurve (juce::Graphics& g, const juce::Path& curve, float x0, float x1, float closeY, juce::Colour colour,
                     float gradientTopY, float alphaTop, float alphaBottom);

// A curve stroked with two wider, fainter strokes under it.
void strokeWithGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width);

// A small muted label on the left of an area and its value on the right.
void drawLabelValue (juce::Graphics& g, const juce::String& label, const juce::String& value,
                     juce::Rectangle<float> area, juce::Colour valueColour);

// max(20 log10 x, -100) for x > 0, else -100.
float levelToDb (float gain) noexcept;

} // namespace tl::ui
