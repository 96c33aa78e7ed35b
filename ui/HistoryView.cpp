#include "ui/HistoryView.h"

#include "ui/look/Drawing.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace tl::ui
{
namespace
{
constexpr float plotLeft = 16.0f, plotTop = 14.0f;

struct Geometry
{
    float w, h, plotW, plotH, half, cy;

    explicit Geometry (const juce::Component& c)
        : w ((float) c.getWidth()), h ((float) c.getHeight()),
          plotW (juce::jmax (juce::jmax (w - 32.0f, 0.0f) - 30.0f, 0.0f)), plotH (juce::jmax (h - 28.0f, 0.0f)),
          half (plotH / 2.0f), cy (plotTop + half)
    {
    }

    // A level as a distance from the centre line: -54 dB at the centre, 0 dB at 92 % of the half height.
    float amp (float db) const { return juce::jlimit (0.0f, 1.0f, (db + 54.0f) / 54.0f) * half * 0.92f; }
    float xOf (int i) const { return plotLeft + (float) i * plotW / (float) (HistoryView::length - 1); }
};

// The height of smoothPath's curve through evenly spaced points at position u, counted in points
// from the first. With evenly spaced points each quadratic piece runs linearly in x, so the curve
// is a function of x: straight half-steps at both ends, a quadratic between neighbouring midpoints.
float curveAt (const std::vector<juce::Point<float>>& points, float u)
{
    const int last = (int) points.size() - 1;
    const auto y = [&points] (int i) { return points[(size_t) i].y; };
    if (u <= 0.5f)
        return y (0) + juce::jmax (u, 0.0f) * (y (1) - y (0));
    if (u >= (float) last - 0.5f)
    {
        const auto from = 0.5f * (y (last - 1) + y (last));
        return from + 2.0f * (juce::jmin (u, (float) last) - ((float) last - 0.5f)) * (y (last) - from);
    }
    const int j = (int) std::floor (u + 0.5f);
    const auto t = u - (float) j + 0.5f;
    const auto from = 0.5f * (y (j - 1) + y (j)), to = 0.5f * (y (j) + y (j + 1));
    return (1.0f - t) * (1.0f - t) * from + 2.0f * t * (1.0f - t) * y (j) + t * t * to;
}

// Where an outline `width` device pixels thick crosses a column. `a` and `b` are the curve's rows
// at the column's left and right edges (NaN outside the curve). In a column the curve is taken as
// straight, rising by its slope over the column, and a stroke `width` thick along its normal stands
// width x sqrt (1 + slope^2) rows high.
HistoryStroke strokeAcross (float a, float b, float width, bool roundEnds, int height)
{
    HistoryStroke stroke;
    if (std::isnan (a) && std::isnan (b))
        return stroke;
    // A column that the curve only enters or leaves is covered by half, or wholly when a rounded
    // end reaches over it.
    stroke.share = std::isnan (a) || std::isnan (b) ? (roundEnds ? 1.0f : 0.5f) : 1.0f;
    const auto from = std::isnan (a) ? b : a, to = std::isnan (b) ? a : b;
    const auto slope = to - from;
    stroke.half = 0.5f * width * std::sqrt (1.0f + slope * slope);
    stroke.low = juce::jmin (from, to);
    stroke.high = juce::jmax (from, to);
    stroke.first = juce::jmax (0, (int) std::floor (stroke.low - stroke.half));
    stroke.last = juce::jmin (height - 1, (int) std::ceil (stroke.high + stroke.half));
    return stroke;
}

// The integral of clamp (z, 0, 1): what a band reaching up to z covers of a row from 0 to 1,
// integrated over the band's edge.
float coverIntegral (float z)
{
    // Without branches: 0 below 0, z^2 / 2 up to 1, z - 1/2 above (z - 1 is exact there, so the sum
    // rounds like z - 1/2 does).
    const auto inside = std::min (std::max (z, 0.0f), 1.0f);
    return 0.5f * inside * inside + std::max (z - 1.0f, 0.0f);
}

// How much of a row's pixel the outline's band covers, integrated exactly across the column, in 256ths.
int strokeCover (const HistoryStroke& stroke, int row)
{
    const auto r = (float) row;
    const auto low = stroke.low, high = stroke.high, half = stroke.half, rise = high - low;
    float cover;
    if (rise < 1.0e-3f)
        cover = juce::jlimit (0.0f, 1.0f, low + half - r) - juce::jlimit (0.0f, 1.0f, low - half - r);
    else
        cover = (coverIntegral (high + half - r) - coverIntegral (low + half - r) - coverIntegral (high - half - r)
                 + coverIntegral (low - half - r))
                / rise;
    return juce::roundToInt (juce::jlimit (0.0f, 1.0f, cover * stroke.share) * 256.0f);
}

// The outline's alpha over rows `from` to `last` of its column: strokeCover scaled by the column's
// alpha, four rows at a time where SSE2 is there (x64 always has it), with the same operations in
// the same order as strokeCover, so the same values to the bit. `alphas` has room for the rows
// rounded up to a multiple of four.
void strokeAlphas (const HistoryStroke& stroke, int alphaOfColumn, int from, int last, int* alphas)
{
    int row = from;
#if defined(__SSE2__) || defined(_M_X64)
    const auto low = stroke.low, high = stroke.high, half = stroke.half, rise = high - low;
    const auto zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), halfOfOne = _mm_set1_ps (0.5f);
    const auto clamp01 = [&] (__m128 z) { return _mm_min_ps (_mm_max_ps (z, zero), one); };
    const auto integral = [&] (__m128 z) {
        const auto inside = clamp01 (z);
        return _mm_add_ps (_mm_mul_ps (_mm_mul_ps (halfOfOne, inside), inside), _mm_max_ps (_mm_sub_ps (z, one), zero));
    };
    const auto share = _mm_set1_ps (stroke.share), full = _mm_set1_ps (256.0f);
    const auto columnAlpha = _mm_set1_epi32 (alphaOfColumn);
    const bool flat = rise < 1.0e-3f;
    const auto a = _mm_set1_ps (high + half), b = _mm_set1_ps (low + half), c = _mm_set1_ps (high - half),
               d = _mm_set1_ps (low - half), riseOf = _mm_set1_ps (rise);
    for (; row <= last; row += 4)
    {
        const auto r = _mm_cvtepi32_ps (_mm_setr_epi32 (row, row + 1, row + 2, row + 3));
        __m128 cover;
        if (flat)
            cover = _mm_sub_ps (clamp01 (_mm_sub_ps (b, r)), clamp01 (_mm_sub_ps (d, r)));
        else
            cover = _mm_div_ps (_mm_add_ps (_mm_sub_ps (_mm_sub_ps (integral (_mm_sub_ps (a, r)), integral (_mm_sub_ps (b, r))),
                                                        integral (_mm_sub_ps (c, r))),
                                             integral (_mm_sub_ps (d, r))),
                                riseOf);
        const auto in256 = _mm_cvtps_epi32 (_mm_mul_ps (clamp01 (_mm_mul_ps (cover, share)), full));
        // alphaOfColumn * cover: both below 2^9, so the low halves of 16-bit products are enough.
        const auto product = _mm_or_si128 (_mm_mullo_epi16 (in256, columnAlpha),
                                           _mm_slli_epi32 (_mm_mulhi_epu16 (in256, columnAlpha), 16));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (alphas + (row - from)), _mm_srli_epi32 (product, 8));
    }
#endif
    for (; row <= last; ++row)
        alphas[row - from] = (alphaOfColumn * strokeCover (stroke, row)) >> 8;
}

bool sameColour (const juce::PixelRGB& a, const juce::PixelRGB& b)
{
    return a.getRed() == b.getRed() && a.getGreen() == b.getGreen() && a.getBlue() == b.getBlue();
}

using RowRange = HistoryRowRange;

constexpr int mergeGap = 4; // rows between two ranges that are still drawn as one

// The rows of a column whose pixels can differ between two ticks: where an edge of a fill moved,
// and wherever an outline that moved lay before or lies now. Sorted, merged and inside the plot.
int rowsThatMayChange (const HistoryColumn& before, const HistoryColumn& now, int height, RowRange* ranges)
{
    int count = 0;
    const auto add = [&] (int from, int to) {
        from = juce::jmax (from, 0);
        to = juce::jmin (to, height);
        if (from < to)
            ranges[count++] = { from, to };
    };
    const auto edge = [&] (float a, float b) {
        if (a != b)
            add ((int) std::floor (juce::jmin (a, b)), (int) std::ceil (juce::jmax (a, b)));
    };
    const auto outline = [&] (const HistoryStroke& was, const HistoryStroke& is) {
        if (was == is)
            return;
        // An outline moves a little from tick to tick: its two bands are mostly one range.
        const bool both = was.first <= was.last && is.first <= is.last;
        if (both && was.first <= is.last + 1 + mergeGap && is.first <= was.last + 1 + mergeGap)
            add (juce::jmin (was.first, is.first), juce::jmax (was.last, is.last) + 1);
        else
        {
            add (was.first, was.last + 1);
            add (is.first, is.last + 1);
        }
    };
    // From the top down as the curves usually lie, so that the sort below has little to do: the
    // reduction hangs from the top, the input line runs near the envelope's upper edge.
    edge (before.reductionBottom, now.reductionBottom);
    outline (before.strokes[3], now.strokes[3]);
    outline (before.strokes[2], now.strokes[2]);
    edge (before.envelopeTop, now.envelopeTop);
    outline (before.strokes[0], now.strokes[0]);
    edge (before.envelopeBottom, now.envelopeBottom);
    outline (before.strokes[1], now.strokes[1]);

    for (int i = 1; i < count; ++i) // a few ranges: insertion sort
        for (int j = i; j > 0 && ranges[j].from < ranges[j - 1].from; --j)
            std::swap (ranges[j], ranges[j - 1]);
    // Ranges a few rows apart are drawn as one: a row drawn again comes out the same, and each
    // range costs a pass of its own.
    int merged = 0;
    for (int i = 0; i < count; ++i)
    {
        if (merged > 0 && ranges[i].from <= ranges[merged - 1].to + mergeGap)
            ranges[merged - 1].to = juce::jmax (ranges[merged - 1].to, ranges[i].to);
        else
            ranges[merged++] = ranges[i];
    }
    return merged;
}
} // namespace

HistoryView::HistoryView()
{
    inputDb.fill (-100.0f);
    outputDb.fill (-100.0f);
    reductionDb.fill (0.0f);
}

HistoryView::~HistoryView() = default;

juce::Rectangle<int> HistoryView::plotArea() const noexcept
{
    const Geometry geo (*this);
    return { (int) plotLeft, (int) plotTop, juce::roundToInt (geo.plotW), juce::roundToInt (geo.plotH) };
}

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
        updatePlot();
}

bool HistoryView::visibleAllTheWay() const noexcept
{
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

void HistoryView::updatePlot()
{
    // Only the curves move; the card, the scale and the legend outside the plot stay as they are.
    // While the view is hidden, or before its first paint, the plot is drawn when it is next painted.
    const bool drawnBefore = ! staticLayer.isNull() && ! plotPixels.isEmpty() && layerSize == juce::Point<int> (getWidth(), getHeight());
    if (! drawnBefore || ! visibleAllTheWay())
    {
        plotStale = true;
        repaint (plotArea());
        return;
    }
    const bool whole = plotStale;
    renderPlot (whole);
    plotStale = false;
    if (whole)
        repaint (plotArea());
}

float HistoryView::smoothed (const std::array<float, length>& ring, int i) const noexcept
{
    // A 5-tap box over history positions; the ends repeat the first and last sample.
    float sum = 0.0f;
    for (int k = i - 2; k <= i + 2; ++k)
        sum += ring[(size_t) slot (k)];
    return 0.2f * sum;
}

void HistoryView::drawStaticParts (juce::Graphics& g) const
{
    const Geometry geo (*this);
    drawCard (g, { 0.0f, 0.0f, geo.w, geo.h }, 12.0f);

    g.setFont (uiFont (10.0f, false));
    for (const int db : { -6, -18, -36 })
    {
        const auto v = geo.amp ((float) db);
        if (geo.plotW > 0.0f)
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 10));
            g.fillRect (plotLeft, (float) (int) (geo.cy - v), geo.plotW, 1.0f);
            g.fillRect (plotLeft, (float) (int) (geo.cy + v), geo.plotW, 1.0f);
        }
        g.setColour (Palette::muted.withAlpha ((juce::uint8) 178));
        g.drawText (juce::String (db), juce::Rectangle<float> (geo.plotW + 20.0f, geo.cy - v - 7.0f, 28.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }
    if (geo.plotW > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
        g.fillRect (plotLeft, (float) (int) geo.cy, geo.plotW, 1.0f);
    }
}

void HistoryView::drawLegend (juce::Graphics& g) const
{
    const Geometry geo (*this);
    const auto legendFont = uiFont (11.0f, true);
    g.setFont (legendFont);
    const auto rowH = juce::jmin (juce::jmax (geo.h - 24.0f, 0.0f), 14.0f);
    const auto rowY = 12.0f + juce::jmax (geo.h - 24.0f, 0.0f) - rowH;
    auto x = 18.0f;
    auto rowW = juce::jmax (geo.w - 36.0f, 0.0f);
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

void HistoryView::makeLayers (float pixelScale)
{
    layerScale = pixelScale;
    layerSize = { getWidth(), getHeight() };
    const auto toDevice = juce::AffineTransform::scale (pixelScale);

    staticLayer = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) getWidth() * pixelScale)),
                               juce::jmax (1, juce::roundToInt ((float) getHeight() * pixelScale)), true);
    juce::Graphics g (staticLayer);
    g.addTransform (toDevice);
    drawStaticParts (g);

    const auto area = plotArea().toFloat();
    plotPixels = { juce::roundToInt (area.getX() * pixelScale), juce::roundToInt (area.getY() * pixelScale),
                   juce::roundToInt (area.getWidth() * pixelScale), juce::roundToInt (area.getHeight() * pixelScale) };
    plotPixels = plotPixels.getIntersection (staticLayer.getBounds());
    if (! plotPixels.isEmpty())
    {
        // Opaque copies: the card covers the whole plot, and RGB pixels copy faster than ARGB ones blend.
        plotUnder = juce::Image (juce::Image::RGB, plotPixels.getWidth(), plotPixels.getHeight(), false);
        juce::Graphics (plotUnder).drawImageAt (staticLayer, -plotPixels.getX(), -plotPixels.getY());
        plot = juce::Image (juce::Image::RGB, plotPixels.getWidth(), plotPixels.getHeight(), false);
        const auto columns = (size_t) plotPixels.getWidth();
        steps.resize (columns);
        edgeSteps.resize (columns + 1);
        edgeRows.resize (columns + 1);
        edgeCurve.resize (columns + 1);
        columnsNow.resize (columns);
        columnsBefore.resize (columns);
        outlineAlpha.resize (columns);
        envelopeColours.resize (columns);
        reductionColours.resize ((size_t) plotPixels.getHeight());
        changedInStrip.assign ((size_t) plotPixels.getHeight(), 0);
        // At most one band per strip for each run of rows: room for all, so a tick allocates nothing.
        bands.reserve (columns * (size_t) plotPixels.getHeight() / 64 + 16);
        prepareColumns();

        const auto h = (float) getHeight();
        // The legend's row with a margin for the glyphs' edges.
        legendPixels = juce::Rectangle<float> (16.0f, h - 28.0f, juce::jmax ((float) getWidth() - 32.0f, 0.0f), 18.0f)
                           .transformedBy (toDevice)
                           .getSmallestIntegerContainer()
                           .getIntersection (staticLayer.getBounds());
        legendLayer = juce::Image (juce::Image::ARGB, juce::jmax (1, legendPixels.getWidth()),
                                   juce::jmax (1, legendPixels.getHeight()), true);
        juce::Graphics lg (legendLayer);
        lg.addTransform (toDevice.translated ((float) -legendPixels.getX(), (float) -legendPixels.getY()));
        drawLegend (lg);
    }
    drawLegend (g);
    plotStale = true;
}

void HistoryView::prepareColumns()
{
    const Geometry geo (*this);
    const auto scale = layerScale;
    const auto origin = plotPixels.getPosition().toFloat();
    const int width = plotPixels.getWidth(), height = plotPixels.getHeight();

    const auto step = geo.plotW / (float) (length - 1);
    const auto stepsAt = [&] (float deviceX) {
        const auto x = deviceX / scale;
        return x >= plotLeft && x <= plotLeft + geo.plotW ? (x - plotLeft) / step : -1.0f;
    };
    // Each column's position in the history, in steps from the oldest sample, at its centre and at
    // its left edge (one more edge than columns); outside the plot, none.
    for (int column = 0; column < width; ++column)
        steps[(size_t) column] = stepsAt (origin.x + (float) column + 0.5f);
    for (int edge = 0; edge <= width; ++edge)
        edgeSteps[(size_t) edge] = stepsAt (origin.x + (float) edge);

    // Old history is fainter than new: the envelope's fill and outlines go by the column.
    for (int column = 0; column < width; ++column)
    {
        const auto u = steps[(size_t) column];
        const auto alpha = 13.0f + (76.0f - 13.0f) * juce::jmax (u, 0.0f) / (float) (length - 1);
        envelopeColours[(size_t) column] = Palette::accent.withAlpha ((juce::uint8) juce::roundToInt (alpha)).getPixelARGB();
        const auto v = juce::jlimit (0.0f, 1.0f, ((origin.x + (float) column + 0.5f) / scale - plotLeft) / juce::jmax (geo.plotW, 1.0e-6f));
        outlineAlpha[(size_t) column] = (juce::uint8) juce::roundToInt (38.0f + (242.0f - 38.0f) * v);
    }

    // The reduction fades downwards from the plot's top edge.
    const auto reductionDepth = 0.42f * geo.plotH;
    for (int row = 0; row < height; ++row)
    {
        const auto y = (origin.y + (float) row + 0.5f) / scale;
        const auto k = juce::jlimit (0.0f, 1.0f, (y - plotTop) / reductionDepth);
        reductionColours[(size_t) row] =
            Palette::pink.withAlpha ((juce::uint8) juce::roundToInt (71.0f + (10.0f - 71.0f) * k)).getPixelARGB();
    }

    // Most rows of the background are one colour (the card's gradient runs downwards, the grid
    // lines across): those are drawn from that colour, which spares reading the background's pixels.
    const juce::Image::BitmapData under (plotUnder, juce::Image::BitmapData::readOnly);
    rowBackground.resize ((size_t) height);
    for (int row = 0; row < height; ++row)
    {
        const auto* pixels = reinterpret_cast<const juce::PixelRGB*> (under.getLinePointer (row));
        bool uniform = true;
        for (int column = 1; column < width && uniform; ++column)
            uniform = sameColour (pixels[column], pixels[0]);
        rowBackground[(size_t) row] = { pixels[0], uniform };
    }
}

void HistoryView::shapeColumns()
{
    const Geometry geo (*this);
    const auto scale = layerScale;
    const auto origin = plotPixels.getPosition().toFloat();
    const int width = plot.getWidth(), height = plot.getHeight();

    for (int i = 0; i < length; ++i)
    {
        const auto x = geo.xOf (i);
        const auto o = smoothed (outputDb, i), n = smoothed (inputDb, i), r = smoothed (reductionDb, i);
        topPoints[(size_t) i] = { x, geo.cy - geo.amp (o) };
        inputPoints[(size_t) i] = { x, geo.cy - geo.amp (n) };
        reductionPoints[(size_t) i] = { x, plotTop + juce::jlimit (0.0f, 1.0f, r / 18.0f) * geo.plotH * 0.42f };
    }

    const auto toRows = [&] (float y) { return y * scale - origin.y; };
    for (int column = 0; column < width; ++column)
    {
        auto& shape = columnsNow[(size_t) column];
        const auto u = steps[(size_t) column];
        if (u < 0.0f)
        {
            shape.envelopeTop = shape.envelopeBottom = shape.reductionBottom = 0.0f;
            continue;
        }
        // The output envelope is mirrored about the centre line; the reduction hangs from the top.
        const auto top = curveAt (topPoints, u);
        shape.envelopeTop = juce::jmax (toRows (top), 0.0f);
        shape.envelopeBottom = juce::jmin (toRows (2.0f * geo.cy - top), (float) height);
        shape.reductionBottom = juce::jmin (toRows (curveAt (reductionPoints, u)), (float) height);
    }

    // Each curve at the columns' edges (NaN outside the plot), once for both of the envelope's outlines.
    const auto curveAtEdges = [&] (const std::vector<juce::Point<float>>& points) {
        for (int edge = 0; edge <= width; ++edge)
        {
            const auto u = edgeSteps[(size_t) edge];
            edgeCurve[(size_t) edge] = u < 0.0f ? std::numeric_limits<float>::quiet_NaN() : curveAt (points, u);
        }
    };
    const auto outline = [&] (size_t which, bool mirrored, float thickness, bool roundEnds) {
        for (int edge = 0; edge <= width; ++edge)
        {
            const auto y = edgeCurve[(size_t) edge];
            edgeRows[(size_t) edge] = std::isnan (y) ? y : toRows (mirrored ? 2.0f * geo.cy - y : y);
        }
        for (int column = 0; column < width; ++column)
            columnsNow[(size_t) column].strokes[which] =
                strokeAcross (edgeRows[(size_t) column], edgeRows[(size_t) column + 1], thickness * scale, roundEnds, height);
    };
    curveAtEdges (topPoints);
    outline (0, false, 1.4f, false);
    outline (1, true, 1.4f, false);
    curveAtEdges (inputPoints);
    outline (2, false, 1.0f, false);
    curveAtEdges (reductionPoints);
    outline (3, false, 1.4f, true);
}

void HistoryView::renderColumn (juce::Image::BitmapData& bitmap, const juce::Image::BitmapData& under,
                                const juce::Image::BitmapData& legend, int column, const RowRange* ranges, int count) const
{
    const auto& shape = columnsNow[(size_t) column];
    auto* const first = reinterpret_cast<juce::PixelRGB*> (bitmap.getLinePointer (0)) + column;
    const auto stride = bitmap.lineStride;
    const auto pixel = [first, stride] (int row) -> juce::PixelRGB& {
        return *reinterpret_cast<juce::PixelRGB*> (reinterpret_cast<juce::uint8*> (first) + (ptrdiff_t) row * stride);
    };
    const auto* const underFirst = reinterpret_cast<const juce::PixelRGB*> (under.getLinePointer (0)) + column;
    const auto underAt = [underFirst, &under] (int row) -> const juce::PixelRGB& {
        return *reinterpret_cast<const juce::PixelRGB*> (reinterpret_cast<const juce::uint8*> (underFirst) + (ptrdiff_t) row * under.lineStride);
    };

    // What the column shows, worked out once for all its ranges. Each pixel takes, in this order:
    // the background, the envelope over it (wholly over the rows from fullFrom to fullTo, in part
    // over the rows its two ends fall in), the envelope's outlines and the input line, the
    // reduction, the reduction's outline and the legend.
    const auto fill = envelopeColours[(size_t) column];
    const int fullFrom = (int) std::ceil (shape.envelopeTop), fullTo = (int) std::floor (shape.envelopeBottom);
    const int topRow = (int) std::floor (shape.envelopeTop), bottomRow = (int) std::floor (shape.envelopeBottom);
    const int columnAlpha = outlineAlpha[(size_t) column];
    const auto offset = legendPixels.getPosition() - plotPixels.getPosition();
    const int legendX = column - offset.x;
    const bool underLegend = legendX >= 0 && legendX < legend.width;

    // Neighbouring rows of one colour are blended with the envelope once: the card's gradient
    // changes its colour only every few rows.
    juce::PixelRGB blendedOver, blended;
    bool haveBlended = false;
    const auto background = [&] (int from, int to) {
        for (int row = from; row < to; ++row)
        {
            const auto& b = rowBackground[(size_t) row];
            pixel (row) = b.uniform ? b.colour : underAt (row);
        }
    };
    const auto envelope = [&] (int from, int to) {
        for (int row = from; row < to; ++row)
        {
            const auto& b = rowBackground[(size_t) row];
            if (! b.uniform)
            {
                auto colour = underAt (row);
                colour.blend (fill);
                pixel (row) = colour;
                continue;
            }
            if (! haveBlended || ! sameColour (blendedOver, b.colour))
            {
                blendedOver = b.colour;
                blended = b.colour;
                blended.blend (fill);
                haveBlended = true;
            }
            pixel (row) = blended;
        }
    };
    const auto partly = [&] (int row, int from, int to) {
        if (row < from || row >= to || (row >= fullFrom && row < fullTo))
            return;
        const auto cover = juce::jmin ((float) row + 1.0f, shape.envelopeBottom) - juce::jmax ((float) row, shape.envelopeTop);
        if (cover <= 0.0f)
            return;
        auto colour = fill;
        if (cover < 1.0f)
            colour.multiplyAlpha (juce::roundToInt (cover * 255.0f));
        pixel (row).blend (colour);
    };
    const auto stroke = [&] (const HistoryStroke& s, juce::Colour colour, int alphaOfColumn, int from, int to) {
        const int red = colour.getRed(), green = colour.getGreen(), blue = colour.getBlue();
        const int last = juce::jmin (s.last, to - 1);
        // In blocks of rows: the alphas of a block first, then its pixels.
        constexpr int block = 64;
        int alphas[block];
        for (int start = juce::jmax (s.first, from); start <= last; start += block)
        {
            const int end = juce::jmin (start + block - 1, last);
            strokeAlphas (s, alphaOfColumn, start, end, alphas);
            for (int row = start; row <= end; ++row)
            {
                const int alpha = alphas[row - start];
                if (alpha == 0)
                    continue;
                const auto mix = [alpha] (int over, int below) { return (juce::uint8) ((over * alpha + below * (256 - alpha)) >> 8); };
                auto& p = pixel (row);
                p.setARGB (255, mix (red, p.getRed()), mix (green, p.getGreen()), mix (blue, p.getBlue()));
            }
        }
    };

    for (int i = 0; i < count; ++i)
    {
        const int from = ranges[i].from, to = ranges[i].to;
        const int inFrom = juce::jmax (from, fullFrom), inTo = juce::jmin (to, fullTo);
        if (inFrom < inTo)
        {
            background (from, inFrom);
            envelope (inFrom, inTo);
            background (inTo, to);
        }
        else
            background (from, to);
        partly (topRow, from, to);
        if (bottomRow != topRow)
            partly (bottomRow, from, to);

        stroke (shape.strokes[0], Palette::accent, columnAlpha, from, to);
        stroke (shape.strokes[1], Palette::accent, columnAlpha, from, to);
        stroke (shape.strokes[2], Palette::textDim, 71, from, to);

        // The reduction hangs from the plot's top edge, fading downwards.
        for (int row = from; row < to && (float) row < shape.reductionBottom; ++row)
        {
            const auto reduced = juce::jmin ((float) row + 1.0f, shape.reductionBottom) - (float) row;
            auto colour = reductionColours[(size_t) row];
            if (reduced < 1.0f)
                colour.multiplyAlpha (juce::roundToInt (reduced * 255.0f));
            pixel (row).blend (colour);
        }
        stroke (shape.strokes[3], Palette::pink, 217, from, to);

        // The legend lies over the lower part of the plot; most of its pixels are transparent.
        if (underLegend)
        {
            const int last = juce::jmin (to, offset.y + legend.height);
            for (int row = juce::jmax (from, offset.y); row < last; ++row)
            {
                const auto& over = *reinterpret_cast<const juce::PixelARGB*> (legend.getPixelPointer (legendX, row - offset.y));
                if (over.getAlpha() != 0)
                    pixel (row).blend (over);
            }
        }
    }
}

void HistoryView::renderPlot (bool whole)
{
    shapeColumns();
    const int width = plot.getWidth(), height = plot.getHeight();
    juce::Image::BitmapData bitmap (plot, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData under (plotUnder, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData legend (legendLayer, juce::Image::BitmapData::readOnly);

    if (whole)
    {
        const RowRange all { 0, height };
        for (int column = 0; column < width; ++column)
            renderColumn (bitmap, under, legend, column, &all, 1);
        std::swap (columnsBefore, columnsNow);
        return;
    }

    // The samples move on each tick, but most pixels of the plot stay as they were: only the rows of
    // each column that can differ from the last tick are drawn again, and only they are repainted.
    // Each repainted rectangle costs the window a clip, a clear and a copy of its own, so a few
    // larger ones cost less than many exact ones: the columns go in strips 64 points wide, a
    // strip's rows closer than 8 points are joined, and a strip's rows join the band of the strip
    // before when that adds little area.
    const auto scale = layerScale;
    const int strip = juce::jmax (1, juce::roundToInt (64.0f * scale));
    const int gap = juce::jmax (1, juce::roundToInt (8.0f * scale));
    // A rectangle's own cost is the same at any scale, so what a join may add is counted in device
    // pixels: one 8-point gap across one strip at 100 %.
    constexpr int allowance = 8 * 64;
    bands.clear();
    const auto addToBands = [&] (int firstColumn, int endColumn, int from, int to) {
        for (auto& band : bands)
        {
            if (band.endColumn != firstColumn)
                continue; // not in the strip before
            const int unionFrom = juce::jmin (band.fromRow, from), unionTo = juce::jmax (band.toRow, to);
            const int extra = (unionTo - unionFrom - (band.toRow - band.fromRow)) * (band.endColumn - band.firstColumn)
                              + (unionTo - unionFrom - (to - from)) * (endColumn - firstColumn);
            if (extra <= allowance)
            {
                band = { band.firstColumn, endColumn, unionFrom, unionTo };
                return;
            }
        }
        bands.push_back ({ firstColumn, endColumn, from, to });
    };

    for (int firstColumn = 0; firstColumn < width; firstColumn += strip)
    {
        const int endColumn = juce::jmin (firstColumn + strip, width);
        int fromRow = height, toRow = 0;
        for (int column = firstColumn; column < endColumn; ++column)
        {
            RowRange ranges[12];
            const int count = rowsThatMayChange (columnsBefore[(size_t) column], columnsNow[(size_t) column], height, ranges);
            renderColumn (bitmap, under, legend, column, ranges, count);
            for (int i = 0; i < count; ++i)
            {
                std::fill (changedInStrip.begin() + ranges[i].from, changedInStrip.begin() + ranges[i].to, (juce::uint8) 1);
                fromRow = juce::jmin (fromRow, ranges[i].from);
                toRow = juce::jmax (toRow, ranges[i].to);
            }
        }

        int from = -1, to = -1;
        for (int row = fromRow; row < toRow; ++row)
        {
            if (changedInStrip[(size_t) row] == 0)
                continue;
            if (from >= 0 && row - to <= gap)
            {
                to = row + 1;
                continue;
            }
            if (from >= 0)
                addToBands (firstColumn, endColumn, from, to);
            from = row;
            to = row + 1;
        }
        if (from >= 0)
            addToBands (firstColumn, endColumn, from, to);
        if (fromRow < toRow)
            std::fill (changedInStrip.begin() + fromRow, changedInStrip.begin() + toRow, (juce::uint8) 0);
    }

    const auto origin = plotPixels.getPosition();
    for (const auto& band : bands)
    {
        const auto left = (int) std::floor ((float) (origin.x + band.firstColumn) / scale);
        const auto right = (int) std::ceil ((float) (origin.x + band.endColumn) / scale);
        const auto top = (int) std::floor ((float) (origin.y + band.fromRow) / scale);
        const auto bottom = (int) std::ceil ((float) (origin.y + band.toRow) / scale);
        repaint (juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom).getIntersection (plotArea()));
    }
    std::swap (columnsBefore, columnsNow);
}

void HistoryView::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (! (pixelScale > 0.0f))
        return;
    if (staticLayer.isNull() || layerScale != pixelScale || layerSize != juce::Point<int> (getWidth(), getHeight()))
        makeLayers (pixelScale);

    juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const auto toView = juce::AffineTransform::scale (1.0f / pixelScale);
    if (plotPixels.isEmpty() || ! plotArea().contains (g.getClipBounds()))
        g.drawImageTransformed (staticLayer, toView);
    if (plotPixels.isEmpty())
        return;

    if (plotStale)
    {
        renderPlot (true);
        plotStale = false;
    }
    g.drawImageTransformed (plot, juce::AffineTransform::translation ((float) plotPixels.getX(), (float) plotPixels.getY())
                                      .followedBy (toView));
}
} // namespace tl::ui
