#include "ui/HistoryView.h"

#include "ui/look/Drawing.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"

#include <cmath>
#include <cstring>
#include <limits>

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

using Span = HistorySpan;

// Blends colourAt (column, row) over each column's span, the end pixels weighted by how much of
// them the span covers. The columns are walked in narrow blocks, row by row inside a block, so
// that the pixels are met in memory order: walking a whole column down costs many times more.
template <typename ColourAt>
void fillSpans (juce::Image::BitmapData& bitmap, std::vector<Span>& spans, ColourAt&& colourAt)
{
    constexpr int block = 16;
    for (auto& span : spans)
    {
        span.top = juce::jmax (span.top, 0.0f);
        span.bottom = juce::jmin (span.bottom, (float) bitmap.height);
    }
    for (int first = 0; first < bitmap.width; first += block)
    {
        const int end = juce::jmin (first + block, bitmap.width);
        auto top = (float) bitmap.height, bottom = 0.0f;
        for (int column = first; column < end; ++column)
        {
            const auto& span = spans[(size_t) column];
            if (span.bottom > span.top)
            {
                top = juce::jmin (top, span.top);
                bottom = juce::jmax (bottom, span.bottom);
            }
        }
        for (int row = (int) top; (float) row < bottom; ++row)
        {
            auto* line = bitmap.getLinePointer (row);
            for (int column = first; column < end; ++column)
            {
                const auto& span = spans[(size_t) column];
                const auto cover = juce::jmin ((float) row + 1.0f, span.bottom) - juce::jmax ((float) row, span.top);
                if (cover <= 0.0f)
                    continue;
                auto colour = colourAt (column, row);
                if (cover < 1.0f)
                    colour.multiplyAlpha (juce::roundToInt (cover * 255.0f));
                reinterpret_cast<juce::PixelRGB*> (line + column * bitmap.pixelStride)->blend (colour);
            }
        }
    }
}
// Lays the envelope over the plot, which holds the background: each pixel that a column's span
// covers wholly is copied from `filled` (the background with the envelope's colour already blended
// over it), and only the span's end pixels are blended. Walked in narrow blocks, as fillSpans.
void composeEnvelope (juce::Image::BitmapData& bitmap, const juce::Image::BitmapData& filled, std::vector<Span>& spans,
                      const std::vector<juce::PixelARGB>& colours)
{
    constexpr int block = 16;
    for (auto& span : spans)
    {
        span.top = juce::jmax (span.top, 0.0f);
        span.bottom = juce::jmin (span.bottom, (float) bitmap.height);
    }
    for (int first = 0; first < bitmap.width; first += block)
    {
        const int end = juce::jmin (first + block, bitmap.width);
        auto top = (float) bitmap.height, bottom = 0.0f;
        for (int column = first; column < end; ++column)
        {
            const auto& span = spans[(size_t) column];
            if (span.bottom > span.top)
            {
                top = juce::jmin (top, span.top);
                bottom = juce::jmax (bottom, span.bottom);
            }
        }
        for (int row = (int) top; (float) row < bottom; ++row)
        {
            auto* line = reinterpret_cast<juce::PixelRGB*> (bitmap.getLinePointer (row));
            const auto* from = reinterpret_cast<const juce::PixelRGB*> (filled.getLinePointer (row));
            for (int column = first; column < end; ++column)
            {
                const auto& span = spans[(size_t) column];
                const auto cover = juce::jmin ((float) row + 1.0f, span.bottom) - juce::jmax ((float) row, span.top);
                if (cover >= 1.0f)
                {
                    line[column] = from[column];
                }
                else if (cover > 0.0f)
                {
                    auto colour = colours[(size_t) column];
                    colour.multiplyAlpha (juce::roundToInt (cover * 255.0f));
                    line[column].blend (colour);
                }
            }
        }
    }
}

// The integral of clamp (z, 0, 1): what a band reaching up to z covers of a row from 0 to 1,
// integrated over the band's edge.
float coverIntegral (float z)
{
    return z <= 0.0f ? 0.0f : z >= 1.0f ? z - 0.5f : 0.5f * z * z;
}

// Strokes a curve of `width` device pixels as a band down each device column. `edgeRows` holds the
// curve's row at each column's left edge (one more entry than columns; NaN outside the curve). In a
// column the curve is taken as straight, rising by its slope over the column, and a stroke `width`
// thick along its normal stands width x sqrt (1 + slope^2) rows high: each row gets the part of the
// pixel that this band covers, integrated exactly across the column.
void strokeColumns (juce::Image::BitmapData& bitmap, const std::vector<float>& edgeRows, float width, bool roundEnds,
                    juce::Colour colour, const std::vector<juce::uint8>& columnAlpha)
{
    const int red = colour.getRed(), green = colour.getGreen(), blue = colour.getBlue();
    const auto mix = [] (int over, int under, int alpha) { return (juce::uint8) ((over * alpha + under * (256 - alpha)) >> 8); };
    for (int column = 0; column < bitmap.width; ++column)
    {
        const auto a = edgeRows[(size_t) column], b = edgeRows[(size_t) column + 1];
        if (std::isnan (a) && std::isnan (b))
            continue;
        // A column that the curve only enters or leaves is covered by half, or wholly when a
        // rounded end reaches over it.
        const float share = std::isnan (a) || std::isnan (b) ? (roundEnds ? 1.0f : 0.5f) : 1.0f;
        const auto from = std::isnan (a) ? b : a, to = std::isnan (b) ? a : b;
        const auto slope = to - from;
        const auto half = 0.5f * width * std::sqrt (1.0f + slope * slope);
        const auto low = juce::jmin (from, to), high = juce::jmax (from, to);
        const int firstRow = juce::jmax (0, (int) std::floor (low - half));
        const int lastRow = juce::jmin (bitmap.height - 1, (int) std::ceil (high + half));
        const auto rise = high - low;
        for (int row = firstRow; row <= lastRow; ++row)
        {
            const auto r = (float) row;
            float cover;
            if (rise < 1.0e-3f)
                cover = juce::jlimit (0.0f, 1.0f, low + half - r) - juce::jlimit (0.0f, 1.0f, low - half - r);
            else
                cover = (coverIntegral (high + half - r) - coverIntegral (low + half - r) - coverIntegral (high - half - r)
                         + coverIntegral (low - half - r))
                        / rise;
            const int alpha = (columnAlpha[(size_t) column] * juce::roundToInt (juce::jlimit (0.0f, 1.0f, cover * share) * 256.0f)) >> 8;
            if (alpha == 0)
                continue;
            auto& pixel = reinterpret_cast<juce::PixelRGB*> (bitmap.getLinePointer (row))[column];
            pixel.setARGB (255, mix (red, pixel.getRed(), alpha), mix (green, pixel.getGreen(), alpha),
                           mix (blue, pixel.getBlue(), alpha));
        }
    }
}

// Blends an image over the bitmap at an offset, skipping its transparent pixels (most of them).
void blendSparse (juce::Image::BitmapData& bitmap, const juce::Image& layer, juce::Point<int> offset)
{
    const juce::Image::BitmapData from (layer, juce::Image::BitmapData::readOnly);
    const auto area = juce::Rectangle<int> (offset.x, offset.y, from.width, from.height)
                          .getIntersection ({ bitmap.width, bitmap.height });
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto& pixel = *reinterpret_cast<const juce::PixelARGB*> (from.getPixelPointer (x - offset.x, y - offset.y));
            if (pixel.getAlpha() != 0)
                reinterpret_cast<juce::PixelRGB*> (bitmap.getPixelPointer (x, y))->blend (pixel);
        }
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
    {
        plotStale = true;
        // Only the curves move; the card, the scale and the legend outside the plot stay as they are.
        repaint (plotArea());
    }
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
        spans.resize (columns);
        outlineAlpha.resize (columns);
        inputAlpha.assign (columns, 71);
        reductionOutlineAlpha.assign (columns, 217);
        envelopeColours.resize (columns);
        reductionColours.resize ((size_t) plotPixels.getHeight());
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

    // The background with the envelope's colour blended over every pixel, so that a tick copies
    // the pixels the envelope covers wholly instead of blending them.
    plotFilled = plotUnder.createCopy();
    juce::Image::BitmapData filled (plotFilled, juce::Image::BitmapData::readWrite);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            if (steps[(size_t) column] >= 0.0f)
                reinterpret_cast<juce::PixelRGB*> (filled.getPixelPointer (column, row))->blend (envelopeColours[(size_t) column]);
}

void HistoryView::renderPlot()
{
    const Geometry geo (*this);
    const auto scale = layerScale;
    const auto origin = plotPixels.getPosition().toFloat();
    const int width = plot.getWidth(), height = plot.getHeight();

    juce::Image::BitmapData bitmap (plot, juce::Image::BitmapData::readWrite);
    {
        const juce::Image::BitmapData from (plotUnder, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy (bitmap.getLinePointer (y), from.getLinePointer (y), (size_t) (width * bitmap.pixelStride));
    }

    for (int i = 0; i < length; ++i)
    {
        const auto x = geo.xOf (i);
        const auto o = smoothed (outputDb, i), n = smoothed (inputDb, i), r = smoothed (reductionDb, i);
        topPoints[(size_t) i] = { x, geo.cy - geo.amp (o) };
        inputPoints[(size_t) i] = { x, geo.cy - geo.amp (n) };
        reductionPoints[(size_t) i] = { x, plotTop + juce::jlimit (0.0f, 1.0f, r / 18.0f) * geo.plotH * 0.42f };
    }

    // Fills and outlines are drawn as spans down each device column, straight into the pixels: a
    // gradient-filled or stroked path of this size costs many times more.
    const auto toRows = [&] (float y) { return y * scale - origin.y; };
    const auto curveRows = [&] (const std::vector<juce::Point<float>>& points, auto&& rowOf) {
        for (int edge = 0; edge <= width; ++edge)
        {
            const auto u = edgeSteps[(size_t) edge];
            edgeRows[(size_t) edge] = u < 0.0f ? std::numeric_limits<float>::quiet_NaN() : toRows (rowOf (curveAt (points, u)));
        }
    };
    const auto same = [] (float y) { return y; };
    const auto mirrored = [&] (float y) { return 2.0f * geo.cy - y; };
    // Output envelope, mirrored about the centre line.
    for (int column = 0; column < width; ++column)
    {
        const auto u = steps[(size_t) column];
        if (u < 0.0f)
        {
            spans[(size_t) column] = {};
            continue;
        }
        const auto top = curveAt (topPoints, u);
        spans[(size_t) column] = { toRows (top), toRows (2.0f * geo.cy - top) };
    }
    {
        const juce::Image::BitmapData filled (plotFilled, juce::Image::BitmapData::readOnly);
        composeEnvelope (bitmap, filled, spans, envelopeColours);
    }

    // Its outlines.
    curveRows (topPoints, same);
    strokeColumns (bitmap, edgeRows, 1.4f * scale, false, Palette::accent, outlineAlpha);
    curveRows (topPoints, mirrored);
    strokeColumns (bitmap, edgeRows, 1.4f * scale, false, Palette::accent, outlineAlpha);

    curveRows (inputPoints, same);
    strokeColumns (bitmap, edgeRows, 1.0f * scale, false, Palette::textDim, inputAlpha);

    // The reduction hangs from the plot's top edge.
    for (int column = 0; column < width; ++column)
    {
        const auto u = steps[(size_t) column];
        spans[(size_t) column] = u < 0.0f ? Span {} : Span { 0.0f, toRows (curveAt (reductionPoints, u)) };
    }
    fillSpans (bitmap, spans, [&] (int, int row) { return reductionColours[(size_t) row]; });

    curveRows (reductionPoints, same);
    strokeColumns (bitmap, edgeRows, 1.4f * scale, true, Palette::pink, reductionOutlineAlpha);

    // The legend lies over the lower part of the plot.
    blendSparse (bitmap, legendLayer, legendPixels.getPosition() - plotPixels.getPosition());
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
        renderPlot();
        plotStale = false;
    }
    g.drawImageTransformed (plot, juce::AffineTransform::translation ((float) plotPixels.getX(), (float) plotPixels.getY())
                                      .followedBy (toView));
}
} // namespace tl::ui
