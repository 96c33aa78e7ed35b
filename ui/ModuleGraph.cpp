/*
 * Holds the drawing helpers shared by the live graphs, along with a gain to dB conversion. The
 * line, fill and label helpers leave their own colour, gradient or font set on the graphics
 * context, so a caller has to choose its own again before drawing further.
 */
#include "ModuleGraph.h"

#include "look/Accent.h"
#include "look/Drawing.h"
#include "look/Fonts.h"
#include "look/Palette.h"

#include <algorithm>
#include <cmath>

namespace tl::ui
{

ModuleGraph::ModuleGraph() = default;
ModuleGraph::~ModuleGraph() = default;

// Only a size comes back; the origin is not moved, so the caller adds the margins itself. A 300 by
// 120 component gives 272 by 96, and a tiny one gives 0 rather than a negative size.
ModuleGraph::InnerSize ModuleGraph::drawBackground (juce::Graphics& g) const
{
    const auto W = (float) getWidth();
    const auto H = (float) getHeight();
    drawCard (g, { 0.0f, 0.0f, W, H }, 12.0f);
    return { std::max (W - 28.0f, 0.0f), std::max (H - 24.0f, 0.0f) };
}

void drawDashedLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, juce::Colour colour, float thickness)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);

    const float dashes[] = { 4.0f, 4.0f };
    juce::Path dashed;
    // The dashed stroke is produced as an outline, which is why it is filled below and not
    // stroked. The 2 is the length of the dashes array.
    juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, line, dashes, 2, juce::AffineTransform());
    g.setColour (colour);
    g.fillPath (dashed);
}

void fillUnderCurve (juce::Graphics& g, const juce::Path& curve, float x0, float x1, float baseY, float farY, juce::Colour colour)
{
    // Works on a copy, so the caller can still stroke the curve. The curve should be one open path
    // from x0 to x1, because the closing edge starts at its last point.
    juce::Path area (curve);
    area.lineTo (x1, baseY - 1.0f);
    area.lineTo (x0, baseY - 1.0f);
    area.closeSubPath();
    // withAlpha takes a byte or a float; the casts select the byte scale, where 82 is about 0.32.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 82), 0.0f, baseY,
                                             colour.withAlpha ((juce::uint8) 10), 0.0f, farY, false));
    g.fillPath (area);
}

void fillUnderCurve (juce::Graphics& g, const juce::Path& curve, float x0, float x1, float closeY, juce::Colour colour,
                     float gradientTopY, float alphaTop, float alphaBottom)
{
    juce::Path area (curve);
    area.lineTo (x1, closeY);
    area.lineTo (x0, closeY);
    area.closeSubPath();
    g.setGradientFill (juce::ColourGradient (colour.withAlpha (alphaTop), 0.0f, gradientTopY,
                                             colour.withAlpha (alphaBottom), 0.0f, closeY, false));
    g.fillPath (area);
}

void strokeWithGlow (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    if (path.isEmpty() || g.getClipBounds().isEmpty())
        return;

    const auto stroke = [&] (juce::Colour c, float w)
    {
        g.setColour (c);
        g.strokePath (path, juce::PathStrokeType (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // Widest first, so the solid line ends up on top: a width of 2 is drawn at 7.2, 3.6 and then
    // 2.
    stroke (colour.withAlpha ((juce::uint8) 31), width * 3.6f);
    stroke (colour.withAlpha ((juce::uint8) 64), width * 1.8f);
    stroke (colour, width);
}

// Both texts use the full area, so it has to be wide enough for the two side by side.
void drawLabelValue (juce::Graphics& g, const juce::String& label, const juce::String& value,
                     juce::Rectangle<float> area, juce::Colour valueColour)
{
    g.setFont (uiFont (11.0f, true));
    g.setColour (Palette::muted);
    g.drawText (label, area, juce::Justification::topLeft, true);
    g.setFont (uiFont (12.0f, true));
    g.setColour (valueColour);
    g.drawText (value, area, juce::Justification::topRight, true);
}

float levelToDb (float gain) noexcept
{
    return gain > 0.0f ? std::max (20.0f * std::log10 (gain), -100.0f) : -100.0f;
}

} // namespace tl::ui
