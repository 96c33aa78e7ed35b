/*
 * Shared drawing helpers that paint a card, build a smoothed path and draw three dots, keeping no
 * state between calls.
 */
#include "ui/look/Drawing.h"

#include "ui/look/Palette.h"

namespace tl::ui
{
void drawCard (juce::Graphics& g, juce::Rectangle<float> r, float cornerSize)
{
    g.setGradientFill (juce::ColourGradient (Palette::cardTop, 0.0f, r.getY(),
                                             Palette::cardBottom, 0.0f, r.getBottom(), false));
    g.fillRoundedRectangle (r, cornerSize);

    // Insetting by half a pixel centres the 1 px stroke inside the card's edge; the limits stop a
    // tiny card from getting a negative size.
    const auto inner = juce::Rectangle<float> (r.getX() + 0.5f, r.getY() + 0.5f,
                                               juce::jmax (r.getWidth() - 1.0f, 0.0f),
                                               juce::jmax (r.getHeight() - 1.0f, 0.0f));
    g.setColour (Palette::cardOutline);
    g.drawRoundedRectangle (inner, cornerSize, 1.0f);
}

juce::Path smoothPath (const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    if (points.empty())
        return path;

    path.startNewSubPath (points.front());
    for (size_t i = 1; i < points.size(); ++i)
    {
        // For (0,0), (10,10), (20,0) the path runs straight to (5,5), bends around (10,10) to
        // (15,5), and the closing line reaches (20,0). Neighbouring pieces meet at midpoints with
        // the same direction, so there are no corners.
        const auto control = points[i - 1];
        const auto mid = (control + points[i]) * 0.5f;
        path.quadraticTo (control, mid);
    }
    path.lineTo (points.back());
    return path;
}

void drawEllipsisDots (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour colour, float dotSize)
{
    const auto centre = r.getCentre();
    const auto gap = dotSize * 2.0f;
    g.setColour (colour);
    for (int i = -1; i <= 1; ++i)
        g.fillEllipse (juce::Rectangle<float> (dotSize, dotSize)
                           .withCentre ({ centre.x + (float) i * gap, centre.y }));
}
} // namespace tl::ui
