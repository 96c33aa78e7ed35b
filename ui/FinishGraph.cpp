/*
 * Draws a fan for the stereo width on the left and the recent output level with limiter reduction
 * on the right. update stores both readings of a tick in the same ring slot before advanceRing
 * moves on, which keeps the two curves aligned in time. paint derives the fan from the stored
 * settings through mapFinishTargets, and the curves from the rings. The limiter's parts depend on
 * fin_lim_on alone, so they stay visible when fin_on is off.
 */
#include "FinishGraph.h"

#include "look/Accent.h"
#include "look/Drawing.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "../engine/dsp/FinishTargets.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tl::ui
{

namespace
{
// A pie segment opening upwards from (cx, cy), symmetric about the vertical. Empty for a radius
// of zero or less, which a small component can produce: a negative radius would draw the
// segment reversed, below the centre.
juce::Path makeFan (float cx, float cy, float radius, float halfAngleDegrees)
{
    juce::Path fan;
    if (radius > 0.0f)
    {
        // The limits keep a sliver visible at zero width and stop the fan short of a half circle:
        // the 90 degree background is drawn at 88.
        const float half = juce::degreesToRadians (std::clamp (halfAngleDegrees, 0.5f, 88.0f));
        // JUCE measures these angles clockwise from twelve o'clock, so -half to half is centred on
        // straight up.
        fan.addPieSegment (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, -half, half, 0.0f);
    }
    return fan;
}
} // namespace

FinishGraph::FinishGraph()
{
    // Lies below the plot's -48 dB floor, so unwritten slots draw along the bottom. Left at zero
    // they would look like full-scale output; for limiterHistory zero rightly means no reduction.
    outputHistory.fill (-100.0f);
}

FinishGraph::~FinishGraph() = default;

void FinishGraph::update (const tl::Settings& newSettings, const MeterFrame& frame)
{
    settings = newSettings;
    outputHistory[(size_t) writeIndex] = frame.outputPeakDb;
    limiterHistory[(size_t) writeIndex] = frame.limiterReductionDb;
    advanceRing();
    repaint();
}

void FinishGraph::paint (juce::Graphics& g)
{
    const auto inner = drawBackground (g);
    const float innerW = inner.width, innerH = inner.height;
    const juce::Colour a = settings.fin_on ? Palette::pink : Palette::muted;
    const juce::Colour white (0xffffffffu);

    // These values stand when the module is off: no doubler fan, and a wedge of 45 degrees to each
    // side.
    float doubler = 0.0f, width = 100.0f;
    if (settings.fin_on)
    {
        const auto targets = tl::mapFinishTargets (settings);
        doubler = targets.doubler;
        width = targets.width;
    }

    const float A = std::min (innerH, 16.0f);
    // The fan panel takes at most 42 % of the width, and the history gets the rest. With innerW =
    // 600 and innerH = 200: L = 252, gap = 18, N0 = 284 and M = 330, ending at 614, or 14 +
    // innerW.
    const float L = std::min (innerW, std::min (innerH * 1.6f, innerW * 0.42f));
    const float gap = std::min (innerW - L, 18.0f);
    const float N0 = 14.0f + L + gap;
    const float M = innerW - L - gap;

    // Left panel: the stereo fan.
    drawLabelValue (g, "WIDTH", juce::String (juce::roundToInt (width)) + " %", { 14.0f, 12.0f, L, A }, a);

    const float cx = 14.0f + L / 2.0f;
    const float cy = 12.0f + innerH - 6.0f;
    // The first limit keeps the fan's top below the header, the second its sides within L. For the
    // 600 by 200 case that is min (170, 120.96), so the width decides.
    const float R = std::min (innerH - A - 14.0f, 0.48f * L);

    g.setColour (white.withAlpha (0.05f));
    g.fillPath (makeFan (cx, cy, R, 90.0f));

    if (R > 0.0f)
    {
        g.setColour (white.withAlpha (0.08f));
        // Angles count from the vertical, hence sine for x and cosine for y. The outer spokes mark
        // 100 % width, since 100 * 0.45 = 45 degrees.
        for (const float q : { -45.0f, 0.0f, 45.0f })
        {
            const float rad = juce::degreesToRadians (q);
            g.drawLine (cx, cy, cx + R * std::sin (rad), cy - R * std::cos (rad), 1.0f);
        }
    }

    // Drawn before the wedge and slightly larger, so it shows as a rim around it. Width 100 and
    // doubler 40 give 55 degrees to each side at an alpha of 0.16.
    if (doubler > 0.5f)
    {
        g.setColour (a.withAlpha (std::clamp (doubler * 0.0015f + 0.1f, 0.0f, 1.0f)));
        g.fillPath (makeFan (cx, cy, 0.96f * R, doubler * 0.25f + width * 0.45f));
    }

    const auto wedge = makeFan (cx, cy, 0.9f * R, width * 0.45f);
    if (! wedge.isEmpty())
    {
        g.setGradientFill (juce::ColourGradient (a.withAlpha ((juce::uint8) 140), cx, cy - R,
                                                 a.withAlpha ((juce::uint8) 20), cx, cy, false));
        g.fillPath (wedge);
        g.setColour (a);
        g.strokePath (wedge, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (Palette::muted);
    g.setFont (uiFont (10.0f, false));
    g.drawText ("L", juce::Rectangle<float> (cx - R - 2.0f, cy - 14.0f, 12.0f, 12.0f), juce::Justification::centred, true);
    g.drawText ("R", juce::Rectangle<float> (cx + R - 10.0f, cy - 14.0f, 12.0f, 12.0f), juce::Justification::centred, true);
    if (doubler > 0.5f)
        g.drawText ("+ doubler " + juce::String (juce::roundToInt (doubler)) + " %",
                    juce::Rectangle<float> (14.0f, A + 14.0f, L, std::clamp (12.0f + innerH - (A + 14.0f), 0.0f, 12.0f)),
                    juce::Justification::centred, true);

    // Right panel: output history, limiter reduction and ceiling.
    const juce::Rectangle<float> header (N0, 12.0f, M, A);
    if (settings.fin_lim_on)
        drawLabelValue (g, "LIMITER", juce::String (std::max (limiterHistory[(size_t) newestIndex()], 0.0f), 1) + " dB", header, Palette::pink);
    else
        drawLabelValue (g, "LIMITER OFF", {}, header, Palette::muted);

    const float plotY = 12.0f + A + std::min (innerH - A, 4.0f);
    const float plotH = innerH - A - std::min (innerH - A, 4.0f);
    const float bottom = plotY + plotH;
    // The scale runs from -48 dB at the bottom to +2 dB at the top, so -23 dB is halfway and 0 dB
    // sits at 96 % of the height.
    const auto ly = [bottom, plotH] (float db) { return bottom - plotH * std::clamp ((db + 48.0f) / 50.0f, 0.0f, 1.0f); };
    // Reduction uses only the upper half: 6 dB reaches a quarter of the way down, 12 dB or more
    // the middle.
    const auto ry = [plotY, plotH] (float r) { return plotY + std::clamp (r / 12.0f, 0.0f, 1.0f) * plotH * 0.5f; };

    if (M > 0.0f)
    {
        g.setColour (white.withAlpha ((juce::uint8) 11));
        for (const float db : { -12.0f, -24.0f, -36.0f })
            g.fillRect (juce::Rectangle<float> (N0, std::trunc (ly (db)), M, 1.0f));
    }

    const auto level = [this] (int position) { return outputHistory[(size_t) ringIndex (position)]; };
    std::vector<juce::Point<float>> outputPoints, limiterPoints;
    outputPoints.reserve ((size_t) historySize);
    limiterPoints.reserve ((size_t) historySize);
    for (int j = 0; j < historySize; ++j)
    {
        const float x = N0 + (float) j * M / (float) (historySize - 1);
        // A 1-2-1 average of neighbouring ticks, with the end samples repeated: a lone -10 dB
        // between two -30 dB readings is drawn at -20 dB. The limiter's readings are not averaged,
        // so short reductions keep their depth.
        const float o = 0.25f * (2.0f * level (j) + level (std::max (j - 1, 0)) + level (std::min (j + 1, historySize - 1)));
        outputPoints.push_back ({ x, ly (o) });
        limiterPoints.push_back ({ x, ry (limiterHistory[(size_t) ringIndex (j)]) });
    }

    const float ceiling = settings.fin_lim_ceil;
    {
        juce::Graphics::ScopedSaveState saved (g);
        // Confines strokes and glow to the plot. The ceiling's text is drawn after this scope
        // ends, so a low ceiling does not cut it off.
        g.reduceClipRegion (juce::roundToInt (N0), juce::roundToInt (plotY), juce::roundToInt (M), juce::roundToInt (plotH));

        const auto outputPath = smoothPath (outputPoints);
        fillUnderCurve (g, outputPath, N0, N0 + M, bottom, Palette::accent, plotY, 0.28f, 0.02f);
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 230));
        g.strokePath (outputPath, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        if (settings.fin_lim_on)
        {
            const auto limiterPath = smoothPath (limiterPoints);
            fillUnderCurve (g, limiterPath, N0, N0 + M, plotY, plotY + 0.5f * plotH, Palette::pink);
            strokeWithGlow (g, limiterPath, Palette::pink, 1.5f);
            drawDashedLine (g, { N0, ly (ceiling) }, { N0 + M, ly (ceiling) }, Palette::pink.withAlpha ((juce::uint8) 204), 1.2f);
        }
    }

    if (settings.fin_lim_on)
    {
        g.setColour (Palette::pink);
        g.setFont (uiFont (10.0f, true));
        // The label sits 2 pixels under the dashed line and ends 2 pixels before the plot's right
        // edge.
        g.drawText ("CEILING " + juce::String (ceiling, 1), juce::Rectangle<float> (N0 + M - 90.0f, ly (ceiling) + 2.0f, 88.0f, 12.0f),
                    juce::Justification::centredRight, true);
    }
}

} // namespace tl::ui
