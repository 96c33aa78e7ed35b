/*
 * Draws a level transfer curve on the left and a scrolling record of gain reduction on the right.
 * update copies the settings, writes one reading into each history at the shared writeIndex and
 * only then calls advanceRing, so a slot holds the same tick in all three rings. paint rebuilds
 * the picture from those copies and the held peak. With the module off, the curves turn muted and
 * the threshold marker goes, but the histories are still drawn.
 */
#include "DynamicsGraph.h"

#include "look/Accent.h"
#include "look/Drawing.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "../engine/dsp/DynamicsCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tl::ui
{

DynamicsGraph::DynamicsGraph()
{
    // Slots that no tick has written yet count as an open gate, so a new strip starts green.
    gateHistory.fill (1.0f);
}

DynamicsGraph::~DynamicsGraph() = default;

void DynamicsGraph::update (const tl::Settings& newSettings, const MeterFrame& frame)
{
    settings = newSettings;
    compHistory[(size_t) writeIndex] = frame.compReductionDb;
    deEssHistory[(size_t) writeIndex] = frame.deEssReductionDb;
    gateHistory[(size_t) writeIndex] = frame.gateOpen;
    advanceRing();
    // The held peak jumps up at once and falls by at most 1.2 dB a tick: from -6 dB, a frame at
    // -20 dB gives -7.2 dB.
    heldInputDb = std::max (heldInputDb - 1.2f, frame.inputPeakDb);
    repaint();
}

void DynamicsGraph::paint (juce::Graphics& g)
{
    const auto inner = drawBackground (g);
    const float innerW = inner.width, innerH = inner.height;
    const juce::Colour d = settings.dyn_on ? Palette::accent : Palette::muted;
    const juce::Colour white (0xffffffffu);

    // The square plot: both axes run from -60 to 0 dB; the curve may overshoot by 5 %.
    const float S = std::min (innerW * 0.48f, innerH - 16.0f);
    const float plotBottom = S + 16.0f;
    const auto xOf = [S] (float db) { return 32.0f + S * std::clamp ((db + 60.0f) / 60.0f, 0.0f, 1.0f); };
    // The 5 % margin equals 3 dB, so an output of +3 dB or more lands 0.05 * S above the plot's
    // top edge instead of being flattened onto it.
    const auto yOf = [S] (float db) { return (S + 16.0f) - S * std::clamp ((db + 60.0f) / 60.0f, -0.05f, 1.05f); };
    // S turns negative once innerH is below 16, and the grid and curve would then get reversed
    // rectangles. The scale numbers do not depend on it.
    const bool hasPlot = S > 0.0f;

    g.setFont (uiFont (10.0f, false));
    for (const int v : { -48, -36, -24, -12 })
    {
        const auto db = (float) v;
        if (hasPlot)
        {
            g.setColour (white.withAlpha ((juce::uint8) 11));
            g.fillRect (juce::Rectangle<float> (std::trunc (xOf (db)), 16.0f, 1.0f, S));
            g.fillRect (juce::Rectangle<float> (32.0f, std::trunc (yOf (db)), S, 1.0f));
        }
        g.setColour (Palette::muted.withAlpha ((juce::uint8) 178));
        g.drawText (juce::String (v), juce::Rectangle<float> (10.0f, yOf (db) - 6.0f, 20.0f, 12.0f),
                    juce::Justification::centredRight, true);
    }

    if (hasPlot)
    {
        g.setColour (white.withAlpha ((juce::uint8) 26));
        // The diagonal is where output equals input; the curve's distance below it is the
        // reduction at that input level.
        g.drawLine (32.0f, plotBottom, S + 32.0f, 16.0f, 1.0f);

        if (settings.dyn_on)
        {
            const float t = compressorThresholdDb (settings.dyn_macro);
            drawDashedLine (g, { xOf (t), 16.0f }, { xOf (t), plotBottom }, d.withAlpha (0.35f), 1.0f);
        }

        {
            juce::Graphics::ScopedSaveState saved (g);
            // Keeps the curve's overshoot and glow inside the square. The clip ends with this
            // block, so the held-peak dot below may cross the plot's edge.
            g.reduceClipRegion (32, 16, juce::roundToInt (S), juce::roundToInt (S));

            std::vector<juce::Point<float>> points;
            points.reserve (121);
            for (int i = 0; i <= 120; ++i)
            {
                // Half-dB steps: i = 0 is -60 dB, i = 60 is -30 dB and i = 120 is 0 dB.
                const float in = -60.0f + 0.5f * (float) i;
                points.push_back ({ xOf (in), yOf (dynamicsCurve (settings, in)) });
            }
            const auto curve = smoothPath (points);
            fillUnderCurve (g, curve, 32.0f, S + 32.0f, plotBottom, d, 16.0f, 0.22f, 0.02f);
            strokeWithGlow (g, curve, d, 2.2f);
        }

        // Hides the dot near the left edge. After a 0 dB peak followed by silence it is still
        // shown at -58.8 dB, 49 ticks later, and gone on the next.
        if (heldInputDb > -59.0f)
        {
            const float hx = xOf (heldInputDb);
            const float hy = yOf (dynamicsCurve (settings, heldInputDb));
            g.setColour (d.withAlpha ((juce::uint8) 64));
            // An output below -60 dB puts hy under the plot's bottom, where the stem's height
            // would be negative.
            if (hy < plotBottom)
                g.fillRect (juce::Rectangle<float> (std::trunc (hx), hy, 1.0f, plotBottom - hy));
            g.fillEllipse (hx - 11.0f, hy - 11.0f, 22.0f, 22.0f);
            g.setColour (white);
            g.fillEllipse (hx - 4.5f, hy - 4.5f, 9.0f, 9.0f);
        }
    }

    g.setColour (Palette::muted);
    g.setFont (uiFont (10.0f, false));
    g.drawText ("IN", juce::Rectangle<float> (S + 12.0f, S + 18.0f, 20.0f, 12.0f), juce::Justification::centredRight, true);
    g.drawText ("OUT", juce::Rectangle<float> (36.0f, 18.0f, 30.0f, 12.0f), juce::Justification::centredLeft, true);

    // Gain-reduction panel: header, history plot, gap, gate strip.
    const float u = S + 50.0f;
    const float v = std::max (innerW + 14.0f - u, 0.0f);
    const float A = std::min (innerH, 16.0f);
    const float newestComp = std::max (compHistory[(size_t) newestIndex()], 0.0f);
    drawLabelValue (g, "GAIN REDUCTION", juce::String (newestComp, 1) + " dB", { u, 12.0f, v, A }, d);

    // Each part takes at most what the parts before it left, so no height goes negative in a small
    // component. With innerH = 200: A = 16, r = 184, r2 = 180, sh = 6, plotY = 32, plotH = 166 and
    // stripY = 206, which ends the strip at 212, or 12 + innerH.
    const float r = innerH - A;
    const float r2 = r - std::min (r, 4.0f);
    const float sh = std::min (r2, 6.0f);
    const float plotY = 12.0f + A + std::min (r, 4.0f);
    const float plotH = r2 - sh - std::min (r2 - sh, 8.0f);
    const float stripY = plotY + r2 - sh;
    // Reduction hangs downwards: 0 dB is the top edge, 9 dB the middle, and 18 dB or more the
    // bottom.
    const auto gy = [plotY, plotH] (float reduction) { return plotY + std::clamp (reduction / 18.0f, 0.0f, 1.0f) * plotH; };

    if (v > 0.0f)
    {
        g.setColour (white.withAlpha ((juce::uint8) 11));
        for (const float db : { 6.0f, 12.0f })
            g.fillRect (juce::Rectangle<float> (u, std::trunc (gy (db)), v, 1.0f));
    }

    std::vector<juce::Point<float>> compPoints, deEssPoints;
    compPoints.reserve ((size_t) historySize);
    deEssPoints.reserve ((size_t) historySize);
    float largestDeEss = 0.0f;
    for (int j = 0; j < historySize; ++j)
    {
        const float x = u + (float) j * v / (float) (historySize - 1);
        const auto index = (size_t) ringIndex (j);
        compPoints.push_back ({ x, gy (compHistory[index]) });
        deEssPoints.push_back ({ x, gy (deEssHistory[index]) });
        largestDeEss = std::max (largestDeEss, deEssHistory[index]);
    }

    const auto compPath = smoothPath (compPoints);
    fillUnderCurve (g, compPath, u, u + v, plotY, plotY + plotH, d);
    strokeWithGlow (g, compPath, d, 1.6f);

    // One reading above 0.1 dB keeps the curve and label until it leaves the ring, so the label
    // can show 0.0 dB meanwhile.
    if (settings.dyn_deess > 0.0f && largestDeEss > 0.1f)
    {
        const auto pink = Palette::pink.withAlpha ((juce::uint8) 217);
        g.setColour (pink);
        g.strokePath (smoothPath (deEssPoints), juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setFont (uiFont (11.0f, true));
        const float labelH = std::min (plotH, 14.0f);
        g.drawText ("DE-ESS " + juce::String (deEssHistory[(size_t) newestIndex()], 1) + " dB",
                    juce::Rectangle<float> (u, plotY + plotH - labelH, v, labelH), juce::Justification::bottomRight, true);
    }

    if (settings.dyn_gate_thr > -79.5f)
    {
        // The strip has historySize cells, while the curves have historySize - 1 intervals between
        // points. The extra half pixel of width below covers seams between cells.
        const float segment = v / (float) historySize;
        for (int j = 0; j < historySize; ++j)
        {
            g.setColour (gateHistory[(size_t) ringIndex (j)] > 0.5f ? Palette::green.withAlpha ((juce::uint8) 204) : Palette::grid);
            g.fillRect (juce::Rectangle<float> (u + (float) j * segment, stripY, segment + 0.5f, sh));
        }
    }
    else
    {
        // At -79.5 dB and below the curve applies no gate either.
        g.setColour (Palette::muted.withAlpha ((juce::uint8) 153));
        g.setFont (uiFont (10.0f, false));
        g.drawText ("GATE OFF", juce::Rectangle<float> (u, stripY - 6.0f, v, sh + 12.0f), juce::Justification::centredLeft, true);
    }
}

} // namespace tl::ui
