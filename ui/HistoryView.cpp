#include "ui/HistoryView.h"

#include "ui/look/Drawing.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"

#include <vector>

namespace tl::ui
{
HistoryView::HistoryView()
{
    inputDb.fill (-100.0f);
    outputDb.fill (-100.0f);
    reductionDb.fill (0.0f);
}

HistoryView::~HistoryView() = default;

void HistoryView::push (float input, float output, float reduction)
{
    // While every sample holds the same values (silence, say), pushing them again changes nothing
    // on screen: no repaint then.
    const auto newest = (size_t) slot (length - 1);
    const bool same = input == inputDb[newest] && output == outputDb[newest] && reduction == reductionDb[newest];
    const bool wasUniform = sameRun >= length;
    sameRun = same ? juce::jmin (sameRun + 1, length) : 1;

    inputDb[(size_t) writeIndex] = input;
    outputDb[(size_t) writeIndex] = output;
    reductionDb[(size_t) writeIndex] = reduction;
    writeIndex = (writeIndex + 1) % length;
    if (! (wasUniform && same))
        repaint();
}

float HistoryView::smoothed (const std::array<float, length>& ring, int i) const noexcept
{
    // A 5-tap box over history positions; the ends repeat the first and last sample.
    float sum = 0.0f;
    for (int k = i - 2; k <= i + 2; ++k)
        sum += ring[(size_t) slot (k)];
    return 0.2f * sum;
}

void HistoryView::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto plotH = juce::jmax (h - 28.0f, 0.0f);
    const auto plotW = juce::jmax (juce::jmax (w - 32.0f, 0.0f) - 30.0f, 0.0f);
    const auto left = 16.0f, top = 14.0f;
    const auto half = plotH / 2.0f;
    const auto cy = top + half;
    const auto amp = [half] (float db) { return juce::jlimit (0.0f, 1.0f, (db + 54.0f) / 54.0f) * half * 0.92f; };

    drawCard (g, { 0.0f, 0.0f, w, h }, 12.0f);

    g.setFont (uiFont (10.0f, false));
    for (const int db : { -6, -18, -36 })
    {
        const auto v = amp ((float) db);
        if (plotW > 0.0f)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 10));
            g.fillRect (left, (float) (int) (cy - v), plotW, 1.0f);
            g.fillRect (left, (float) (int) (cy + v), plotW, 1.0f);
        }
        g.setColour (Palette::muted.withAlpha ((juce::uint8) 178));
        g.drawText (juce::String (db), juce::Rectangle<float> (plotW + 20.0f, cy - v - 7.0f, 28.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }
    if (plotW > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
        g.fillRect (left, (float) (int) cy, plotW, 1.0f);
    }

    std::vector<juce::Point<float>> outputTop, outputBottom, input, reduction;
    outputTop.reserve (length);
    outputBottom.reserve (length);
    input.reserve (length);
    reduction.reserve (length);
    for (int i = 0; i < length; ++i)
    {
        const auto x = left + (float) i * plotW / (float) (length - 1);
        const auto o = smoothed (outputDb, i), n = smoothed (inputDb, i), r = smoothed (reductionDb, i);
        outputTop.push_back ({ x, cy - amp (o) });
        outputBottom.push_back ({ x, cy + amp (o) });
        input.push_back ({ x, cy - amp (n) });
        reduction.push_back ({ x, top + juce::jlimit (0.0f, 1.0f, r / 18.0f) * plotH * 0.42f });
    }

    {
        juce::Graphics::ScopedSaveState clipped (g);
        g.reduceClipRegion (juce::Rectangle<int> (16, 14, juce::roundToInt (plotW), juce::roundToInt (plotH)));

        // Output: old history fainter than new.
        auto envelope = smoothPath (outputTop);
        for (auto it = outputBottom.rbegin(); it != outputBottom.rend(); ++it)
            envelope.lineTo (*it);
        envelope.closeSubPath();
        g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha ((juce::uint8) 13), left, 0.0f,
                                                 Palette::accent.withAlpha ((juce::uint8) 76), left + plotW, 0.0f,
                                                 false));
        g.fillPath (envelope);

        const juce::PathStrokeType thin (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha ((juce::uint8) 38), left, 0.0f,
                                                 Palette::accent.withAlpha ((juce::uint8) 242), left + plotW, 0.0f,
                                                 false));
        g.strokePath (smoothPath (outputTop), thin);
        g.strokePath (smoothPath (outputBottom), thin);

        g.setColour (Palette::textDim.withAlpha ((juce::uint8) 71));
        g.strokePath (smoothPath (input),
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

        const auto reductionLine = smoothPath (reduction);
        auto reductionArea = reductionLine;
        reductionArea.lineTo (left + plotW, 12.0f);
        reductionArea.lineTo (left, 12.0f);
        reductionArea.closeSubPath();
        g.setGradientFill (juce::ColourGradient (Palette::pink.withAlpha ((juce::uint8) 71), 0.0f, top,
                                                 Palette::pink.withAlpha ((juce::uint8) 10), 0.0f,
                                                 top + 0.42f * plotH, false));
        g.fillPath (reductionArea);
        g.setColour (Palette::pink.withAlpha ((juce::uint8) 217));
        g.strokePath (reductionLine,
                      juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Legend, over the lower part of the plot.
    const auto legendFont = uiFont (11.0f, true);
    g.setFont (legendFont);
    const auto rowH = juce::jmin (juce::jmax (h - 24.0f, 0.0f), 14.0f);
    const auto rowY = 12.0f + juce::jmax (h - 24.0f, 0.0f) - rowH;
    auto x = 18.0f;
    auto rowW = juce::jmax (w - 36.0f, 0.0f);
    const std::pair<const char*, juce::Colour> items[] = { { "OUTPUT", Palette::accent },
                                                           { "INPUT", Palette::textDim },
                                                           { "GAIN REDUCTION", Palette::pink } };
    for (const auto& [label, colour] : items)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 230));
        g.fillRoundedRectangle (x, rowY + rowH / 2.0f - 1.5f, 10.0f, 3.0f, 1.5f);
        g.setColour (Palette::muted);
        g.drawText (label, juce::Rectangle<float> (x + 16.0f, rowY, juce::jmax (rowW - 16.0f, 0.0f), rowH),
                    juce::Justification::centredLeft, true);
        const auto advance = juce::jmin (rowW, textWidth (legendFont, label) + 34.0f);
        x += advance;
        rowW -= advance;
    }
}
} // namespace tl::ui
