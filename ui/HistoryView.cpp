#include "ui/HistoryView.h"

#include "ui/look/Drawing.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"

#include <cmath>
#include <cstring>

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

// What a fill covers of one device column: the rows from `top` to `bottom`.
struct Span
{
    float top = 0.0f, bottom = 0.0f;
};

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

void HistoryView::renderPlot()
{
    const Geometry geo (*this);
    const auto scale = layerScale;
    const auto origin = plotPixels.getPosition().toFloat();

    {
        const juce::Image::BitmapData from (plotUnder, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData to (plot, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < to.height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y), (size_t) (to.width * to.pixelStride));
    }

    std::vector<juce::Point<float>> outputTop, outputBottom, input, reduction;
    outputTop.reserve (length);
    outputBottom.reserve (length);
    input.reserve (length);
    reduction.reserve (length);
    for (int i = 0; i < length; ++i)
    {
        const auto x = geo.xOf (i);
        const auto o = smoothed (outputDb, i), n = smoothed (inputDb, i), r = smoothed (reductionDb, i);
        outputTop.push_back ({ x, geo.cy - geo.amp (o) });
        outputBottom.push_back ({ x, geo.cy + geo.amp (o) });
        input.push_back ({ x, geo.cy - geo.amp (n) });
        reduction.push_back ({ x, plotTop + juce::jlimit (0.0f, 1.0f, r / 18.0f) * geo.plotH * 0.42f });
    }

    // The fills are drawn as one span per device column, straight into the pixels: a gradient-filled path of
    // this size costs many times more, and the outlines drawn over them hide the difference at
    // the edges. Old history is fainter than new.
    const auto step = geo.plotW / (float) (length - 1);
    const auto reductionDepth = 0.42f * geo.plotH;
    std::vector<juce::PixelARGB> reductionRows ((size_t) plot.getHeight());
    for (int row = 0; row < plot.getHeight(); ++row)
    {
        const auto y = (origin.y + (float) row + 0.5f) / scale;
        const auto k = juce::jlimit (0.0f, 1.0f, (y - plotTop) / reductionDepth);
        reductionRows[(size_t) row] =
            Palette::pink.withAlpha ((juce::uint8) juce::roundToInt (71.0f + (10.0f - 71.0f) * k)).getPixelARGB();
    }
    // Each column's position in the history, in steps from the oldest sample; outside the plot, none.
    std::vector<float> steps ((size_t) plot.getWidth(), -1.0f);
    for (int column = 0; column < plot.getWidth(); ++column)
    {
        const auto x = (origin.x + (float) column + 0.5f) / scale;
        if (x >= plotLeft && x <= plotLeft + geo.plotW)
            steps[(size_t) column] = (x - plotLeft) / step;
    }
    const auto toRows = [&] (float y) { return y * scale - origin.y; };
    const auto toPlot = juce::AffineTransform::scale (scale).translated (-origin.x, -origin.y);
    std::vector<Span> spans ((size_t) plot.getWidth());
    std::vector<juce::PixelARGB> columnColours ((size_t) plot.getWidth());

    for (int column = 0; column < plot.getWidth(); ++column)
    {
        const auto u = steps[(size_t) column];
        if (u < 0.0f)
            continue;
        const auto top = curveAt (outputTop, u);
        spans[(size_t) column] = { toRows (top), toRows (2.0f * geo.cy - top) };
        const auto alpha = 13.0f + (76.0f - 13.0f) * u / (float) (length - 1);
        columnColours[(size_t) column] = Palette::accent.withAlpha ((juce::uint8) juce::roundToInt (alpha)).getPixelARGB();
    }
    {
        juce::Image::BitmapData bitmap (plot, juce::Image::BitmapData::readWrite);
        fillSpans (bitmap, spans, [&] (int column, int) { return columnColours[(size_t) column]; });
    }
    {
        juce::Graphics g (plot);
        g.addTransform (toPlot);
        const juce::PathStrokeType thin (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
        g.setGradientFill (juce::ColourGradient (Palette::accent.withAlpha ((juce::uint8) 38), plotLeft, 0.0f,
                                                 Palette::accent.withAlpha ((juce::uint8) 242), plotLeft + geo.plotW, 0.0f,
                                                 false));
        g.strokePath (smoothPath (outputTop), thin);
        g.strokePath (smoothPath (outputBottom), thin);

        g.setColour (Palette::textDim.withAlpha ((juce::uint8) 71));
        g.strokePath (smoothPath (input),
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
    // The reduction hangs from the plot's top edge.
    for (int column = 0; column < plot.getWidth(); ++column)
    {
        const auto u = steps[(size_t) column];
        spans[(size_t) column] = u < 0.0f ? Span {} : Span { 0.0f, toRows (curveAt (reduction, u)) };
    }
    {
        juce::Image::BitmapData bitmap (plot, juce::Image::BitmapData::readWrite);
        fillSpans (bitmap, spans, [&] (int, int row) { return reductionRows[(size_t) row]; });
    }
    {
        juce::Graphics g (plot);
        g.saveState();
        g.addTransform (toPlot);
        g.setColour (Palette::pink.withAlpha ((juce::uint8) 217));
        g.strokePath (smoothPath (reduction),
                      juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.restoreState();
        // The legend lies over the lower part of the plot.
        g.drawImageAt (legendLayer, legendPixels.getX() - plotPixels.getX(), legendPixels.getY() - plotPixels.getY());
    }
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
