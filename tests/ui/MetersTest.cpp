#include "RepaintLog.h"
#include "UiHarness.h"

#include "ui/HistoryView.h"
#include "ui/LevelMeter.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tl::ui;
using namespace tl::test::ui;

namespace
{
float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}
} // namespace

TEST (LevelColour, ZoneLimitsAreStrict)
{
    struct Case
    {
        float db;
        bool zone;
        juce::Colour expected;
    };
    const Case cases[] = {
        { 0.0f, false, Palette::red },     { -2.9f, true, Palette::red },      { -3.0f, true, Palette::amber },
        { -11.9f, true, Palette::amber },  { -12.0f, true, Palette::green },   { -12.0f, false, Palette::accent },
        { -23.9f, true, Palette::green },  { -24.0f, true, Palette::accent },  { -24.0f, false, Palette::accent },
        { -100.0f, true, Palette::accent },
    };
    for (const auto& c : cases)
        EXPECT_EQ (levelColour (c.db, c.zone), c.expected) << c.db << " zone " << c.zone;
}

TEST (LevelMeterBallistics, PeakFallsAndHoldDropsAfter45Updates)
{
    LevelMeter meter;
    meter.setLevels (1.0f, 0.5f);
    EXPECT_FLOAT_EQ (meter.getPeakDb(), 0.0f);
    EXPECT_NEAR (meter.getRmsDb(), -6.02f, 0.01f);
    EXPECT_FLOAT_EQ (meter.getHoldDb(), 0.0f);

    for (int update = 1; update <= 67; ++update)
    {
        meter.setLevels (0.0f, 0.0f);
        EXPECT_FLOAT_EQ (meter.getRmsDb(), -100.0f);
        EXPECT_FLOAT_EQ (meter.getPeakDb(), juce::jmax (-1.5f * (float) update, -100.0f)) << update;
        EXPECT_FLOAT_EQ (meter.getHoldDb(), update < 45 ? 0.0f : -100.0f) << update;
    }
    EXPECT_FLOAT_EQ (meter.getPeakDb(), -100.0f);

    // A peak equal to the held one re-arms the hold.
    LevelMeter again;
    again.setLevels (fromDb (-6.0f), 0.0f);
    for (int i = 0; i < 30; ++i)
        again.setLevels (fromDb (-20.0f), 0.0f);
    again.setLevels (fromDb (-6.0f), 0.0f);
    EXPECT_EQ (again.getHoldTicks(), 45);
    for (int i = 0; i < 44; ++i)
        again.setLevels (fromDb (-20.0f), 0.0f);
    EXPECT_NEAR (again.getHoldDb(), -6.0f, 1e-4f);
    again.setLevels (fromDb (-20.0f), 0.0f);
    EXPECT_NEAR (again.getHoldDb(), -20.0f, 1e-4f);

    // Non-positive input reads as silence.
    LevelMeter silent;
    silent.setLevels (-1.0f, 0.0f);
    EXPECT_FLOAT_EQ (silent.getPeakDb(), -100.0f);
}

namespace
{
// Meters of the main view's size (16 x 120), drawn at scale 4 so single rows can be read.
struct MeterDrawing : public ::testing::Test
{
    static constexpr float scale = 4.0f;
    static constexpr int w = 16, h = 120;

    MeterDrawing()
    {
        input.showZone = true;
        input.setSize (w, h);
        output.setSize (w, h);
    }

    static int rowOf (float db) { return (int) ((float) h - (float) h * (db + 60.0f) / 60.0f); }

    LevelMeter input, output;
};
} // namespace

TEST_F (MeterDrawing, ExactlyMinus12IsGreenOnInputAndAccentOnOutput)
{
    for (auto* meter : { &input, &output })
        meter->setLevels (fromDb (-12.0f), fromDb (-12.0f));

    // Inside the RMS bar, below the zone.
    EXPECT_LE (colourDistance (pixelAt (input, { 8, 100 }, scale), Palette::green), 2);
    EXPECT_LE (colourDistance (pixelAt (output, { 8, 100 }, scale), Palette::accent), 2);
    // Above the bar: the background.
    EXPECT_LE (colourDistance (pixelAt (output, { 8, 10 }, scale), Palette::control), 2);
    writeGallery (input, "meter-input-minus12", scale);
    writeGallery (output, "meter-output-minus12", scale);

    for (auto* meter : { &input, &output })
        meter->setLevels (fromDb (-2.0f), fromDb (-8.0f));
    // The RMS bar in amber, the peak bar above it in translucent red.
    EXPECT_LE (colourDistance (pixelAt (input, { 8, 60 }, scale), Palette::amber), 2);
    EXPECT_LE (colourDistance (pixelAt (output, { 8, rowOf (-5.0f) }, scale),
                               over (Palette::control, Palette::red.withAlpha ((juce::uint8) 89))), 3);
    writeGallery (input, "meter-input-hot", scale);
}

TEST_F (MeterDrawing, InputZoneBandAndMinus18Line)
{
    const auto band = over (Palette::control, Palette::green.withAlpha ((juce::uint8) 31));
    const auto line = over (band, Palette::green.withAlpha ((juce::uint8) 153));

    EXPECT_EQ (rowOf (-18.0f), 36);
    EXPECT_LE (colourDistance (pixelAt (input, { 8, 30 }, scale), band), 2);   // -15 dB
    EXPECT_LE (colourDistance (pixelAt (input, { 8, 45 }, scale), band), 2);   // -22.5 dB
    EXPECT_LE (colourDistance (pixelAt (input, { 8, 36 }, scale), line), 2);
    EXPECT_LE (colourDistance (pixelAt (input, { 8, 50 }, scale), Palette::control), 2); // below -24 dB
    EXPECT_LE (colourDistance (pixelAt (input, { 8, 20 }, scale), Palette::control), 2); // above -12 dB

    for (int row : { 30, 36, 45 })
        EXPECT_LE (colourDistance (pixelAt (output, { 8, row }, scale), Palette::control), 2) << row;
    writeGallery (input, "meter-input-silent", scale);
}

TEST_F (MeterDrawing, HoldLineStaysWhileThePeakFalls)
{
    const auto holdColour = over (Palette::control, Palette::text.withAlpha ((juce::uint8) 204));
    output.setLevels (fromDb (-6.0f), 0.0f);
    for (int i = 0; i < 10; ++i)
        output.setLevels (0.0f, 0.0f); // the peak has fallen to -21 dB

    EXPECT_NEAR (output.getPeakDb(), -21.0f, 1e-3f);
    EXPECT_LE (colourDistance (pixelAt (output, { 8, rowOf (-6.0f) }, scale), holdColour), 3);
    EXPECT_LE (colourDistance (pixelAt (output, { 8, rowOf (-15.0f) }, scale), Palette::control), 2);
    EXPECT_LE (colourDistance (pixelAt (output, { 8, rowOf (-30.0f) }, scale),
                               over (Palette::control, Palette::accent.withAlpha ((juce::uint8) 89))), 3);
    writeGallery (output, "meter-output-hold", scale);

    for (int i = 0; i < 40; ++i)
        output.setLevels (0.0f, 0.0f);
    EXPECT_FLOAT_EQ (output.getHoldDb(), -100.0f);
    const auto image = snapshot (output, scale);
    EXPECT_FALSE (anyPixelNear (image, output.getLocalBounds(), holdColour, 20, scale));
}

namespace
{
struct HistoryDrawing : public ::testing::Test
{
    static constexpr int w = 1000, h = 300;

    HistoryDrawing() { view.setSize (w, h); }

    // The plot geometry of a 1000 x 300 view.
    static constexpr float plotW = w - 62.0f, plotH = h - 28.0f, cy = 14.0f + plotH / 2.0f;
    static float amp (float db) { return juce::jlimit (0.0f, 1.0f, (db + 54.0f) / 54.0f) * plotH / 2.0f * 0.92f; }
    static float xOf (int i) { return 16.0f + (float) i * plotW / 299.0f; }

    HistoryView view;
};
} // namespace

TEST_F (HistoryDrawing, ScaleLabelsAndLegend)
{
    const auto image = snapshot (view);
    const auto background = [&] (float y) { return image.getPixelAt (w - 4, (int) y); };

    // Each scale value is written right of the plot at its upper line, in muted at alpha 178.
    for (const int db : { -6, -18, -36 })
    {
        const auto v = amp ((float) db);
        const auto area = juce::Rectangle<float> (plotW + 20.0f, cy - v - 7.0f, 28.0f, 14.0f).toNearestInt();
        const auto bg = background (cy - v);
        const auto text = over (bg, Palette::muted.withAlpha ((juce::uint8) 178));
        // Small text rarely covers a whole pixel: its strongest pixel lies between the background
        // and the text colour, and near the latter.
        const auto strongest = [&] (juce::Rectangle<int> r) {
            int best = 0;
            for (int y = r.getY(); y < r.getBottom(); ++y)
                for (int x = r.getX(); x < r.getRight(); ++x)
                    best = juce::jmax (best, colourDistance (image.getPixelAt (x, y), background ((float) y)));
            return best;
        };
        const auto full = colourDistance (text, bg);
        EXPECT_GE (strongest (area), full * 6 / 10) << db;
        EXPECT_LE (strongest (area), full + 3) << db;
        // Only the upper line is labelled.
        EXPECT_LE (strongest (area.withY ((int) (cy + v - 7.0f))), 12) << db;
        // The grid lines, white at alpha 10.
        const auto row = (int) (cy - v);
        EXPECT_LE (colourDistance (image.getPixelAt (100, row), over (background ((float) row), juce::Colours::white.withAlpha ((juce::uint8) 10))), 2);
    }

    // Legend swatches at x 18, then advanced by each label's width plus 34.
    const auto font = uiFont (11.0f, true);
    const float rowY = 12.0f + (h - 24.0f) - 14.0f;
    auto x = 18.0f;
    const std::pair<const char*, juce::Colour> items[] = { { "OUTPUT", Palette::accent },
                                                           { "INPUT", Palette::textDim },
                                                           { "GAIN REDUCTION", Palette::pink } };
    for (const auto& [label, colour] : items)
    {
        const auto swatch = image.getPixelAt ((int) x + 5, (int) (rowY + 7.0f));
        EXPECT_LE (colourDistance (swatch, over (background (rowY + 7.0f), colour.withAlpha ((juce::uint8) 230))), 3) << label;
        const auto labelArea = juce::Rectangle<float> (x + 16.0f, rowY, textWidth (font, label), 14.0f).toNearestInt();
        EXPECT_TRUE (anyPixelNear (image, labelArea, Palette::muted, 10)) << label;
        x += textWidth (font, label) + 34.0f;
    }
    writeGallery (view, "history-empty", 1.0f);
}

TEST_F (HistoryDrawing, NewestAtTheRightAndSilenceBeforeTheFirstPushes)
{
    for (int i = 0; i < 150; ++i)
        view.push (-20.0f, -6.0f, i < 140 ? 9.0f : 0.0f);
    EXPECT_EQ (view.getWriteIndex(), 150);
    EXPECT_FLOAT_EQ (view.outputAt (299), -6.0f);
    EXPECT_FLOAT_EQ (view.outputAt (0), -100.0f);
    EXPECT_FLOAT_EQ (view.reductionAt (0), 0.0f);

    const auto image = snapshot (view);
    const auto bg = [&] (int y) { return image.getPixelAt (w - 4, y); };
    const int midEnvelope = (int) (cy - amp (-6.0f) * 0.5f);

    // Old part: the envelope has collapsed to the centre line.
    EXPECT_LE (colourDistance (image.getPixelAt ((int) xOf (50), midEnvelope), bg (midEnvelope)), 1);
    // New part: filled, brighter towards the right.
    const auto newer = image.getPixelAt ((int) xOf (280), midEnvelope);
    EXPECT_GT (colourDistance (newer, bg (midEnvelope)), 10);
    EXPECT_GT (newer.getGreen(), image.getPixelAt ((int) xOf (170), midEnvelope).getGreen());
    // Mirrored below the centre line.
    const int mirrored = (int) (cy + amp (-6.0f) * 0.5f);
    EXPECT_GT (colourDistance (image.getPixelAt ((int) xOf (280), mirrored), bg (mirrored)), 10);

    // The reduction hangs from the top (9 dB reaches 21 % of the plot height), in pink.
    const int reductionRow = 25; // above the output envelope
    const auto hanging = image.getPixelAt ((int) xOf (200), reductionRow);
    EXPECT_GT (hanging.getRed(), hanging.getGreen() + 15);
    EXPECT_LE (colourDistance (image.getPixelAt ((int) xOf (50), reductionRow), bg (reductionRow)), 1);
    writeGallery (view, "history-half-full", 1.0f);

    // The ring wraps; the newest value is at the right edge.
    for (int i = 0; i < 160; ++i)
        view.push (-30.0f, -40.0f, 3.0f);
    EXPECT_EQ (view.getWriteIndex(), 10);
    EXPECT_FLOAT_EQ (view.outputAt (299), -40.0f);
    EXPECT_FLOAT_EQ (view.outputAt (139), -6.0f);
    writeGallery (view, "history-wrapped", 1.0f);
}

TEST_F (HistoryDrawing, APushRepaintsOnlyThePlotAndTheRestStaysDrawn)
{
    view.setVisible (true); // a hidden component's repaints go nowhere
    auto* log = new tl::test::RepaintLog (view); // owned by the view
    const auto before = snapshot (view);

    log->clear();
    view.push (-20.0f, -6.0f, 6.0f);
    // Only the part of the plot where the newest sample comes in changes.
    const auto newest = juce::Point<int> ((int) xOf (299) - 2, (int) (cy - amp (-6.0f) * 0.1f));
    EXPECT_FALSE (log->areas.isEmpty());
    EXPECT_TRUE (view.plotArea().contains (log->areas.getBounds()));
    EXPECT_TRUE (log->areas.containsPoint (newest));
    EXPECT_GT (log->areas.getBounds().getX(), view.plotArea().getCentreX()); // the silent older part stays

    // Outside the plot (scale labels, card edge, the legend's lower rows) nothing changed; inside,
    // the newest sample is drawn.
    const auto after = snapshot (view);
    for (const auto& p : { juce::Point<int> (w - 40, (int) (cy - amp (-6.0f))), juce::Point<int> (w - 8, h / 2),
                           juce::Point<int> (w / 2, h - 13), juce::Point<int> (8, 8) })
        EXPECT_EQ (after.getPixelAt (p.x, p.y), before.getPixelAt (p.x, p.y)) << p.toString();
    EXPECT_GT (colourDistance (after.getPixelAt (newest.x, newest.y), before.getPixelAt (newest.x, newest.y)), 5);
}

TEST_F (HistoryDrawing, SameDrawingAtEveryScaleAndSize)
{
    for (int i = 0; i < 300; ++i)
        view.push (-30.0f + 10.0f * std::sin ((float) i * 0.1f), -12.0f + 6.0f * std::sin ((float) i * 0.07f),
                   6.0f + 4.0f * std::sin ((float) i * 0.05f));

    // Points well inside the fills and the reduction, away from outlines and grid lines: the drawing
    // at 200 % (device pixels of its own) and at 75 % must land where the 100 % one does.
    const auto once = snapshot (view);
    const auto twice = snapshot (view, 2.0f);
    const auto smaller = snapshot (view, 0.75f);
    const auto again = snapshot (view); // back at 100 % after the cache held other scales
    for (int i = 20; i < 300; i += 40)
    {
        const auto x = (int) xOf (i);
        for (const int y : { (int) cy + 3, (int) cy - 3, 15 })
        {
            const auto p = juce::Point<int> (x, y);
            const auto expected = once.getPixelAt (x, y);
            EXPECT_LE (colourDistance (pixelAt (twice, p, 2.0f), expected), 6) << p.toString();
            EXPECT_LE (colourDistance (pixelAt (smaller, p, 0.75f), expected), 10) << p.toString();
            EXPECT_EQ (again.getPixelAt (x, y), expected) << p.toString();
        }
    }

    // A new size moves the scale labels and the card's edge with it.
    view.setSize (600, 200);
    const auto resized = snapshot (view);
    const auto labelTop = (int) (100.0f - juce::jlimit (0.0f, 1.0f, 48.0f / 54.0f) * 86.0f * 0.92f) - 7; // "-6"
    int strongest = 0;
    for (int y = labelTop; y < labelTop + 14; ++y)
        for (int x = 558; x < 586; ++x)
            strongest = juce::jmax (strongest, colourDistance (resized.getPixelAt (x, y), resized.getPixelAt (594, y)));
    EXPECT_GT (strongest, 40);
    EXPECT_EQ (resized.getPixelAt (599, 199).getAlpha(), 0); // outside the rounded corner
    EXPECT_EQ (resized.getPixelAt (300, 198).getAlpha(), 255);
}

TEST (HistoryView, NarrowViewsDrawNoLinesAndEmptyOnesNothing)
{
    HistoryView view;
    for (int i = 0; i < 20; ++i)
        view.push (-10.0f, -10.0f, 6.0f);

    // 62 px wide: no plot width, so no grid, centre line or curves beside the scale labels.
    view.setSize (62, 100);
    const auto image = snapshot (view);
    for (int y = 14; y < 86; ++y)
        EXPECT_LE (colourDistance (image.getPixelAt (17, y), image.getPixelAt (55, y)), 2) << y;

    // Sizes of nothing paint nothing and do not fail.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (0, 50), juce::Point<int> (40, 0) })
    {
        view.setSize (size.x, size.y);
        juce::Image canvas (juce::Image::ARGB, 4, 4, true);
        juce::Graphics g (canvas);
        view.paint (g);
        EXPECT_EQ (canvas.getPixelAt (2, 2).getAlpha(), 0) << size.x << " x " << size.y;
    }
}
