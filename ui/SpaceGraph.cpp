/*
 * Draws a calculated picture of how the Space settings shape a short sound; no audio is read, only
 * the settings and the latest meter frame. update() keeps copies of both and asks for a repaint,
 * and paint() works everything out again from those copies. Levels and times come first, then the
 * time span that holds both reverb and delay, then the mappings xOf and yOf, which the grid, curve
 * and spikes share. A change to a level or time therefore has to happen before the span is
 * computed.
 */
#include "SpaceGraph.h"

#include "look/Accent.h"
#include "look/Drawing.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "../engine/ParamTable.h"
#include "../engine/dsp/SpaceMapping.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tl::ui
{

namespace
{
const juce::Colour lightViolet (0xffd4c4ffu);

// Slap has a fixed text and ignores delaySeconds. A user delay without sync shows the time alone;
// other modes put the note value first, so a dotted quarter of 0.75 s reads "1/4D  750 ms". The
// clamp keeps the stored rate inside the name table.
juce::String delayLabel (const tl::Settings& s, const tl::SpaceCharacter& row, double delaySeconds)
{
    if (row.delayMode == tl::spaceDelaySlap)
        return "Slap 80 ms";

    const juce::String ms = juce::String (juce::roundToInt (delaySeconds * 1000.0)) + " ms";
    if (row.delayMode == tl::spaceDelayUser && ! s.spc_dly_sync)
        return ms;

    const juce::String rate = row.delayMode == tl::spaceDelayDottedQuarter
                                ? juce::String ("1/4D")
                                : juce::String (tl::delayRateNames[std::clamp (s.spc_dly_rate, 0, tl::delayRateCount - 1)]);
    return rate + "  " + ms;
}

// The grid step decides the precision: 0.25 s steps need two decimals, while steps of 1 s or more
// read as whole seconds.
juce::String secondsLabel (float t, float step)
{
    return (step < 1.0f ? juce::String (t, 2) : juce::String (juce::roundToInt (t))) + " s";
}
} // namespace

SpaceGraph::SpaceGraph() = default;
SpaceGraph::~SpaceGraph() = default;

void SpaceGraph::update (const tl::Settings& newSettings, const MeterFrame& frame)
{
    settings = newSettings;
    latestFrame = frame;
    repaint();
}

void SpaceGraph::paint (juce::Graphics& g)
{
    const auto inner = drawBackground (g);
    const float innerW = inner.width, innerH = inner.height;
    const juce::Colour s = settings.spc_on ? Palette::violet : Palette::muted;
    const juce::Colour white (0xffffffffu);
    const auto& row = tl::spaceCharacterRow (std::clamp (settings.spc_char, 0, tl::spaceCharacterCount - 1));

    // The macro is neutral at 50 and doubles the levels at 100: a mix of 40 with a row level of 1
    // gives 0.4 at macro 50 and 0.8 at 100.
    const float amount = std::clamp (settings.spc_macro, 0.0f, 100.0f) / 50.0f;
    const float reverbLevel = settings.spc_rvb_mix / 100.0f * amount * row.reverbLevel;
    const float delayLevel = settings.spc_dly_mix / 100.0f * amount * row.delayLevel;
    const float decay = std::clamp (settings.spc_rvb_time * row.timeScale, 0.2f, 12.0f);
    const float preDelay = settings.spc_rvb_pre * 0.001f;
    // A tempo of 20 or less, such as zero, falls back to 120 so that synced delays still get a
    // usable time.
    const double tempo = latestFrame.bpm > 20.0f ? (double) latestFrame.bpm : 120.0;
    const auto delaySeconds = tl::resolveDelayTime (settings, tempo);
    const auto D = (float) delaySeconds;
    // The 0.95 cap keeps the logarithm of the feedback below zero, which the division in delayEnd
    // depends on.
    float feedback = std::clamp (settings.spc_dly_fb / 100.0f, 0.0f, 0.95f);
    if (row.delayMode == tl::spaceDelaySlap)
        feedback = std::min (0.1f, feedback);
    // Ducking fades both the curve and the spikes: 12 dB gives 0.6, and from 18 dB on the factor
    // stays at 0.4.
    const float duckScale = 1.0f - std::clamp (latestFrame.duckDb / 30.0f, 0.0f, 0.6f);

    // Header rows, then the plot with a 14-px strip of time labels under it.
    const float headerH = std::min (innerH, 30.0f);
    // The min and max calls stop a very small component from producing negative heights. With
    // innerH 200 the header takes 30, the gap 4 and the labels 14, leaving a plot of 152.
    const float row1H = std::min (headerH, 15.0f);
    const juce::Rectangle<float> row1 (14.0f, 12.0f, innerW, row1H);
    const juce::Rectangle<float> row2 (14.0f, 12.0f + row1H, innerW, headerH - row1H);
    const float afterHeader = innerH - headerH;
    const float gap = std::min (afterHeader, 4.0f);
    const float plotY = 12.0f + headerH + gap;
    const float plotH = std::max (afterHeader - gap - 14.0f, 0.0f);
    const float bottom = plotY + plotH;

    // Counts the repeats until the level falls to 0.001, plus one, and caps the result at 12 delay
    // times. Level 0.5 with feedback 0.5 gives about 9.97 times D. With almost no feedback, one
    // repeat and some room are enough.
    const float delayEnd = delayLevel <= 0.001f ? 0.0f
                         : feedback > 0.05f ? D * std::min (std::log (0.001f / std::max (0.001f, delayLevel)) / std::log (std::max (0.05f, feedback)) + 1.0f, 12.0f)
                                            : D * 1.5f;
    const float reverbEnd = reverbLevel > 0.001f ? decay * 1.05f + preDelay : 0.0f;
    // A decay of 2 s with 20 ms pre-delay ends at 2.12 s, which gives grid lines at 1 and 2 s.
    // Tails beyond 10 s run off the right edge.
    const float span = std::clamp (std::max (delayEnd + 0.1f, reverbEnd), 0.6f, 10.0f);

    const auto xOf = [innerW, span] (float t) { return 14.0f + innerW * t / span; };
    // Maps -60 dB to the bottom and 0 dB to the top, so -30 dB sits halfway; levels outside that
    // range stick to the edges.
    const auto yOf = [bottom, plotH] (float db) { return bottom - plotH * std::clamp ((db + 60.0f) / 60.0f, 0.0f, 1.0f); };

    g.setFont (uiFont (11.0f, true));
    g.setColour (s);
    g.drawText ("REVERB  " + juce::String (decay, 1) + " s", row1, juce::Justification::centredLeft, true);
    if (latestFrame.duckDb > 0.5f)
    {
        g.setColour (Palette::muted);
        g.drawText ("duck " + juce::String (latestFrame.duckDb, 1) + " dB", row1, juce::Justification::centredRight, true);
    }
    g.setColour (lightViolet);
    g.drawText ("DELAY  " + delayLabel (settings, row, delaySeconds), row2, juce::Justification::centredLeft, true);

    const float step = span > 5.0f ? 2.0f : span > 2.0f ? 1.0f : span > 1.0f ? 0.5f : 0.25f;
    g.setFont (uiFont (10.0f, false));
    for (int n = 1; (float) n * step < span; ++n)
    {
        const float t = (float) n * step;
        if (plotH > 0.0f)
        {
            // The cast selects the 0 to 255 overload of withAlpha; the float overload takes 0 to
            // 1.
            g.setColour (white.withAlpha ((juce::uint8) 11));
            g.fillRect (juce::Rectangle<float> (std::trunc (xOf (t)), plotY, 1.0f, plotH));
        }
        g.setColour (Palette::muted.withAlpha ((juce::uint8) 178));
        g.drawText (secondsLabel (t, step), juce::Rectangle<float> (xOf (t) - 20.0f, bottom + 2.0f, 40.0f, 12.0f),
                    juce::Justification::centred, true);
    }

    if (innerW > 0.0f)
    {
        g.setColour (white.withAlpha ((juce::uint8) 11));
        for (const float db : { -48.0f, -36.0f, -24.0f, -12.0f })
            g.fillRect (juce::Rectangle<float> (14.0f, std::trunc (yOf (db)), innerW, 1.0f));
    }

    {
        // The clip keeps glow and spikes out of the header and time labels, and ends with this
        // block.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (14, juce::roundToInt (plotY), juce::roundToInt (innerW), juce::roundToInt (plotH));

        if (reverbLevel > 0.001f)
        {
            const float peak = levelToDb (reverbLevel) + 6.0f;
            const float buildUp = row.size * 0.03f + 0.02f;
            std::vector<juce::Point<float>> points;
            points.reserve (161);
            for (int i = 0; i <= 160; ++i)
            {
                const float t = (float) i * span / 160.0f;
                float level = -70.0f;
                if (t > preDelay)
                {
                    const float e = t - preDelay;
                    // The build-up term rises to about 92% once e reaches buildUp, while the last
                    // term falls 60 dB per decay time. The 0.001 floor keeps the logarithm finite
                    // right after the pre-delay; before it, -70 dB lies on the bottom line.
                    level = peak + levelToDb (std::max (0.001f, 1.0f - std::exp (-2.5f * e / buildUp))) - 60.0f * e / decay;
                }
                points.push_back ({ xOf (t), yOf (level) });
            }
            const auto curve = smoothPath (points);
            fillUnderCurve (g, curve, 14.0f, 14.0f + innerW, bottom, s, plotY, 0.32f, 0.03f);
            // Ducking dims the reverb line.
            strokeWithGlow (g, curve, s.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (255.0f * duckScale))), 2.0f);
        }

        if (delayLevel > 0.001f)
        {
            float level = levelToDb (delayLevel) + 6.0f;
            const float w = std::max (0.012f * innerW, 3.0f);
            // The first repeat stands at D, not at zero, and each later one is lower by the
            // feedback in dB. Drawing stops at -60 dB, at the right edge, or after one spike when
            // feedback is below 0.01.
            for (int n = 1; n <= 24 && level > -60.0f; ++n)
            {
                const float x = xOf ((float) n * D);
                if (x > 14.0f + innerW)
                    break;

                const float top = yOf (level);
                const float mid = (bottom + top) * 0.5f;
                juce::Path spike;
                spike.startNewSubPath (x - 2.0f * w, bottom);
                spike.quadraticTo (x - 0.6f * w, bottom, x - 0.35f * w, mid);
                spike.quadraticTo (x, top - 2.0f, x + 0.35f * w, mid);
                spike.quadraticTo (x + 0.6f * w, bottom, x + 2.0f * w, bottom);
                g.setGradientFill (juce::ColourGradient (lightViolet.withAlpha (std::clamp (0.55f * duckScale, 0.0f, 1.0f)), 0.0f, top,
                                                         lightViolet.withAlpha ((juce::uint8) 13), 0.0f, bottom, false));
                g.fillPath (spike);
                g.setColour (lightViolet.withAlpha (std::clamp (0.9f * duckScale, 0.0f, 1.0f)));
                g.fillEllipse (x - 2.5f, top - 2.5f, 5.0f, 5.0f);

                if (feedback < 0.01f)
                    break;
                level += levelToDb (std::max (0.0001f, feedback));
            }
        }
    }

    // Drawn last, over a picture that still shows what the settings would give.
    if (! settings.spc_on)
    {
        g.setColour (Palette::muted);
        g.setFont (uiFont (12.0f, false));
        g.drawText ("Space is off", juce::Rectangle<float> (14.0f, plotY, innerW, plotH), juce::Justification::centred, true);
    }
}

} // namespace tl::ui
