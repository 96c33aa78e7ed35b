// The level history draws its plot with shortcuts of its own (cached layers, fills and outlines
// written straight into device pixels). Here its picture is held against a straightforward drawing
// of the same history with JUCE's paths, gradients and strokes, at several window scales.

#include "RepaintLog.h"
#include "UiHarness.h"
#include "ui/HistoryView.h"
#include "ui/look/Drawing.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
using namespace tl::ui;
using namespace tl::test::ui;

// The whole history drawn step by step with plain Graphics calls, nothing cached.
void drawReference (juce::Graphics& g, const HistoryView& view)
{
    const float w = (float) view.getWidth(), h = (float) view.getHeight();
    const float plotH = juce::jmax (h - 28.0f, 0.0f), plotW = juce::jmax (juce::jmax (w - 32.0f, 0.0f) - 30.0f, 0.0f);
    const float half = plotH / 2.0f, cy = 14.0f + half;
    const auto amp = [&] (float db) { return juce::jlimit (0.0f, 1.0f, (db + 54.0f) / 54.0f) * half * 0.92f; };

    drawCard (g, { 0.0f, 0.0f, w, h }, 12.0f);
    g.setFont (uiFont (10.0f, false));
    for (const int db : { -6, -18, -36 })
    {
        const auto v = amp ((float) db);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 10));
        g.fillRect (16.0f, (float) (int) (cy - v), plotW, 1.0f);
        g.fillRect (16.0f, (float) (int) (cy + v), plotW, 1.0f);
        g.setColour (Palette::muted.withAlpha ((juce::uint8) 178));
        g.drawText (juce::String (db), juce::Rectangle<float> (plotW + 20.0f, cy - v - 7.0f, 28.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.fillRect (16.0f, (float) (int) cy, plotW, 1.0f);

    const auto smoothed = [&] (const std::function<float (int)>& at, int i) {
        float sum = 0.0f;
        for (int k = i - 2; k <= i + 2; ++k)
            sum += at (juce::jlimit (0, 299, k));
        return 0.2f * sum;
    };
    std::vector<juce::Point<float>> top, bottom, input, reduction;
    for (int i = 0; i < 300; ++i)
    {
        const float x = 16.0f + (float) i * plotW / 299.0f;
        const auto o = smoothed ([&] (int k) { return view.outputAt (k); }, i);
        const auto n = smoothed ([&] (int k) { return view.inputAt (k); }, i);
        const auto r = smoothed ([&] (int k) { return view.reductionAt (k); }, i);
        top.push_back ({ x, cy - amp (o) });
        bottom.push_back ({ x, cy + amp (o) });
        input.push_back ({ x, cy - amp (n) });
        reduction.push_back ({ x, 14.0f + juce::jlimit (0.0f, 1.0f, r / 18.0f) * plotH * 0.42f });
    }

    g.saveState();
    g.reduceClipRegion (16, 14, juce::roundToInt (plotW), juce::roundToInt (plotH));
    auto fill = smoothPath (top);
    for (int i = 299; i >= 0; --i)
        fill.lineTo (bottom[(size_t) i]);
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha ((juce::uint8) 13), 16.0f, 0.0f,
                                             Palette::accent.withAlpha ((juce::uint8) 76), 16.0f + plotW, 0.0f, false));
    g.fillPath (fill);

    const juce::PathStrokeType thin (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha ((juce::uint8) 38), 16.0f, 0.0f,
                                             Palette::accent.withAlpha ((juce::uint8) 242), 16.0f + plotW, 0.0f, false));
    g.strokePath (smoothPath (top), thin);
    g.strokePath (smoothPath (bottom), thin);
    g.setColour (Palette::textDim.withAlpha ((juce::uint8) 71));
    g.strokePath (smoothPath (input), juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    auto hanging = smoothPath (reduction);
    hanging.lineTo (16.0f + plotW, 12.0f);
    hanging.lineTo (16.0f, 12.0f);
    hanging.closeSubPath();
    g.setGradientFill (juce::ColourGradient (Palette::pink.withAlpha ((juce::uint8) 71), 0.0f, 14.0f,
                                             Palette::pink.withAlpha ((juce::uint8) 10), 0.0f, 14.0f + 0.42f * plotH, false));
    g.fillPath (hanging);
    g.setColour (Palette::pink.withAlpha ((juce::uint8) 217));
    g.strokePath (smoothPath (reduction), juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.restoreState();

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

struct Difference
{
    double mean = 0.0;      // mean channel distance per pixel
    double beyondSmall = 0; // share of pixels further apart than `small`
    double beyondLarge = 0; // share of pixels further apart than `large`
    int largest = 0;
    juce::Point<int> whereLargest;
};

Difference compare (const juce::Image& a, const juce::Image& b, int small, int large)
{
    Difference d;
    long long sum = 0, beyond = 0, far = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto distance = colourDistance (a.getPixelAt (x, y), b.getPixelAt (x, y));
            sum += distance;
            beyond += distance > small ? 1 : 0;
            far += distance > large ? 1 : 0;
            if (distance > d.largest)
            {
                d.largest = distance;
                d.whereLargest = { x, y };
            }
        }
    const auto pixels = (double) a.getWidth() * (double) a.getHeight();
    d.mean = (double) sum / pixels;
    d.beyondSmall = (double) beyond / pixels;
    d.beyondLarge = (double) far / pixels;
    return d;
}

struct Signal
{
    const char* name;
    std::function<void (HistoryView&)> fill;
};

const Signal signals[] = {
    { "silence", [] (HistoryView&) {} },
    { "voice",
      [] (HistoryView& v) {
          for (int i = 0; i < 300; ++i)
              v.push (-30.0f + 10.0f * std::sin ((float) i * 0.1f), -12.0f + 6.0f * std::sin ((float) i * 0.07f),
                      6.0f + 4.0f * std::sin ((float) i * 0.05f));
      } },
    // Full scale against silence every few samples, with heavy reduction: the steepest curves.
    { "bursts",
      [] (HistoryView& v) {
          for (int i = 0; i < 300; ++i)
          {
              const bool loud = (i / 7) % 2 == 0;
              v.push (loud ? -2.0f : -100.0f, loud ? 0.0f : -100.0f, loud ? 24.0f : 0.0f);
          }
      } },
    // Half full: the older part is silence, the newer one loud with a steady reduction.
    { "half",
      [] (HistoryView& v) {
          for (int i = 0; i < 150; ++i)
              v.push (-20.0f, -6.0f, i < 140 ? 9.0f : 0.0f);
      } },
};
} // namespace

// The tolerance, in the largest of the four channel differences of a pixel (0 to 255): over the
// whole view the mean stays below 1.25, at most 1 % of the pixels differ by more than 24 and at
// most 0.1 % by more than 64. What differs is how antialiased edges cover the pixels they cross
// partly, most where steep outlines meet; the curves, their colours and their places stay the same.
TEST (HistoryReference, PictureMatchesAStraightforwardDrawing)
{
    for (const auto& signal : signals)
        for (const float scale : { 1.0f, 2.0f, 1.5f, 0.75f })
            for (const auto& size : { juce::Point<int> (1168, 252), juce::Point<int> (1000, 300) })
            {
                HistoryView view;
                view.setSize (size.x, size.y);
                signal.fill (view);

                const auto drawn = snapshot (view, scale);
                juce::Image reference (juce::Image::ARGB, drawn.getWidth(), drawn.getHeight(), true);
                {
                    juce::Graphics g (reference);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    drawReference (g, view);
                }
                const auto d = compare (drawn, reference, 24, 64);
                const auto where = juce::String (signal.name) + " at " + juce::String (scale) + ", " + size.toString()
                                   + ": mean " + juce::String (d.mean, 3) + ", beyond 24: " + juce::String (100.0 * d.beyondSmall, 3)
                                   + " %, beyond 64: " + juce::String (100.0 * d.beyondLarge, 3) + " %, largest " + juce::String (d.largest) + " at " + d.whereLargest.toString();
                EXPECT_LT (d.mean, 1.25) << where;
                EXPECT_LE (d.beyondSmall, 0.01) << where;
                EXPECT_LE (d.beyondLarge, 0.001) << where;
                if (std::getenv ("TAVORLINE_HISTORY_DIFF") != nullptr)
                    std::printf ("%s\n", where.toRawUTF8());
                if (scale == 2.0f && size.x == 1168)
                {
                    const auto folder = galleryFolder();
                    folder.createDirectory();
                    juce::PNGImageFormat png;
                    for (const auto& [image, suffix] : { std::pair { drawn, "" }, std::pair { reference, "-reference" } })
                    {
                        const auto file = folder.getChildFile (juce::String ("history-") + signal.name + suffix + ".png");
                        file.deleteFile();
                        juce::FileOutputStream out (file);
                        png.writeImageToStream (image, out);
                    }
                }
            }
}

namespace
{
// A history that changes on every tick: a voice with syllables, pauses and a moving reduction.
void pushVoiceTick (HistoryView& view, int tick)
{
    const auto t = (float) tick;
    const bool pause = (tick / 40) % 4 == 3;
    view.push (pause ? -100.0f : -24.0f + 18.0f * std::sin (t * 0.37f),
               pause ? -100.0f : -14.0f + 11.0f * std::sin (t * 0.29f) * std::sin (t * 0.05f),
               pause ? 0.0f : juce::jmax (0.0f, 9.0f * std::sin (t * 0.21f)));
}

// Which device pixels of a snapshot at `scale` a repaint of these areas (view coordinates) paints.
std::vector<bool> repaintedPixels (const juce::RectangleList<int>& areas, const juce::Image& image, float scale)
{
    std::vector<bool> painted ((size_t) (image.getWidth() * image.getHeight()));
    for (const auto& area : areas)
    {
        const auto pixels = area.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer()
                                .getIntersection (image.getBounds());
        for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
            for (int x = pixels.getX(); x < pixels.getRight(); ++x)
                painted[(size_t) (y * image.getWidth() + x)] = true;
    }
    return painted;
}

// The pixels at which two snapshots of the same size differ, row by row.
template <typename Each>
void forEachDifference (const juce::Image& a, const juce::Image& b, Each&& each)
{
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < da.height; ++y)
    {
        const auto* ra = reinterpret_cast<const juce::uint32*> (da.getLinePointer (y));
        const auto* rb = reinterpret_cast<const juce::uint32*> (db.getLinePointer (y));
        if (std::memcmp (ra, rb, (size_t) da.width * 4) != 0)
            for (int x = 0; x < da.width; ++x)
                if (ra[x] != rb[x])
                    each (x, y);
    }
}
} // namespace

// On each tick the history draws again only what can have changed and repaints only that: after
// any number of ticks its picture is the very one a freshly made view draws of the same history,
// and every pixel that a tick changed lies inside what the tick asked to repaint.
TEST (HistoryReference, TickByTickDrawingMatchesAFreshOne)
{
    for (const float scale : { 1.0f, 2.0f, 1.5f, 0.75f, 1.579f })
    {
        HistoryView view;
        view.setSize (1168, 252);
        view.setVisible (true); // a hidden view leaves the drawing to its next paint
        auto* log = new tl::test::RepaintLog (view);
        auto previous = snapshot (view, scale);
        double repaintedShare = 0.0;
        int ticks = 0;
        for (int tick = 0; tick < 390; ++tick)
        {
            log->clear();
            pushVoiceTick (view, tick);
            const auto now = snapshot (view, scale);
            const auto where = "at " + juce::String (scale) + ", tick " + juce::String (tick);

            int outside = 0;
            juce::Point<int> firstOutside;
            const auto painted = repaintedPixels (log->areas, now, scale);
            forEachDifference (now, previous, [&] (int x, int y) {
                if (! painted[(size_t) (y * now.getWidth() + x)] && outside++ == 0)
                    firstOutside = { x, y };
            });
            ASSERT_EQ (outside, 0) << where << ": first changed pixel not repainted at " << firstOutside.toString();
            EXPECT_TRUE (view.plotArea().contains (log->areas.getBounds())) << where;

            if (tick > HistoryView::length)
            {
                repaintedShare += log->areas.getBounds().isEmpty() ? 0.0 : [&] {
                    double area = 0.0;
                    for (const auto& r : log->areas)
                        area += (double) r.getWidth() * (double) r.getHeight();
                    return area / ((double) view.plotArea().getWidth() * view.plotArea().getHeight());
                }();
                ++ticks;
            }
            if (tick % 65 == 64)
            {
                HistoryView fresh;
                fresh.setSize (1168, 252);
                for (int k = 0; k <= tick; ++k)
                    pushVoiceTick (fresh, k);
                const auto expected = snapshot (fresh, scale);
                int differing = 0;
                forEachDifference (now, expected, [&] (int, int) { ++differing; });
                EXPECT_EQ (differing, 0) << where;
            }
            previous = now;
        }
        // Repainting the whole plot on every tick would be 1; this voice moves steeply everywhere.
        EXPECT_LT (repaintedShare / ticks, 0.7) << "at " << scale;
    }
}
