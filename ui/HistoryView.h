#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace tl::ui
{
// One outline where it crosses a device column of the history's plot: the curve runs from row `low`
// to row `high` across the column, `half` rows above and below it are covered, `share` of the column
// is inside the curve's ends, and rows `first` to `last` are all it touches (none when first > last).
struct HistoryStroke
{
    float low = 0.0f, high = 0.0f, half = 0.0f, share = 0.0f;
    int first = 1, last = 0;

    bool operator== (const HistoryStroke& o) const noexcept
    {
        return low == o.low && high == o.high && half == o.half && share == o.share && first == o.first && last == o.last;
    }
};

// What one device column of the plot shows, in rows of the plot: the envelope between its top and
// bottom, the reduction from row 0 down to its bottom, and the four outlines (envelope top and
// bottom, input, reduction).
struct HistoryColumn
{
    float envelopeTop = 0.0f, envelopeBottom = 0.0f, reductionBottom = 0.0f;
    std::array<HistoryStroke, 4> strokes;
};

// Rows `from` to `to` (exclusive) of one column of the plot.
struct HistoryRowRange
{
    int from, to;
};

// The scrolling level history of the Overview tab: the output level as an envelope mirrored about a
// centre line, the input level as a thin line over it, and the gain reduction hanging from the top.
// The main view's timer pushes one sample per tick; the last 300 are kept.
class HistoryView : public juce::Component
{
public:
    static constexpr int length = 300;

    HistoryView();
    ~HistoryView() override;

    // Levels in dB (-100 for silence), reduction in positive dB.
    void push (float inputDb, float outputDb, float reductionDb);

    void paint (juce::Graphics&) override;

    // Position k of the history: 0 is the oldest sample, length - 1 the newest.
    float inputAt (int k) const noexcept { return inputDb[(size_t) slot (k)]; }
    float outputAt (int k) const noexcept { return outputDb[(size_t) slot (k)]; }
    float reductionAt (int k) const noexcept { return reductionDb[(size_t) slot (k)]; }
    int getWriteIndex() const noexcept { return writeIndex; }

    // The whole-pixel area the curves are drawn in; a push repaints only this.
    juce::Rectangle<int> plotArea() const noexcept;

private:
    int slot (int k) const noexcept { return (writeIndex + juce::jlimit (0, length - 1, k)) % length; }
    float smoothed (const std::array<float, length>& ring, int i) const noexcept;

    void drawStaticParts (juce::Graphics&) const;
    void drawLegend (juce::Graphics&) const;
    void makeLayers (float pixelScale);
    void prepareColumns();
    void updatePlot();
    void renderPlot (bool whole);
    void shapeColumns();
    // Draws the given rows of one column (sorted ranges that do not overlap) from what it shows now.
    void renderColumn (juce::Image::BitmapData& bitmap, const juce::Image::BitmapData& under,
                       const juce::Image::BitmapData& legend, int column, const HistoryRowRange* ranges, int count) const;
    bool visibleAllTheWay() const noexcept;

    std::array<float, length> inputDb;
    std::array<float, length> outputDb;
    std::array<float, length> reductionDb;
    int writeIndex = 0;
    int sameRun = length; // how many of the newest samples are alike; all are at the start

    // What never moves (card, grid, labels, legend) is drawn once per size and pixel scale; the
    // plot is kept at device resolution, a push draws again only what moved, and a paint copies it.
    juce::Image staticLayer;  // the whole view, with the legend
    juce::Image plotUnder;    // the static layer's plot area, opaque: what the curves are drawn over
    juce::Image legendLayer;  // the legend alone, over the curves
    juce::Image plot;         // the finished plot area
    juce::Rectangle<int> plotPixels, legendPixels; // their device-pixel bounds in the view
    float layerScale = 0.0f;
    juce::Point<int> layerSize;
    bool plotStale = true;

    // The plot's working lists, kept so that drawing a tick allocates nothing: the curves' points,
    // per device column its place in the history and its colours, what each column shows now and
    // showed on the last tick, and which rows of one strip of columns a tick drew again.
    std::vector<juce::Point<float>> topPoints = std::vector<juce::Point<float>> (length);
    std::vector<juce::Point<float>> inputPoints = std::vector<juce::Point<float>> (length);
    std::vector<juce::Point<float>> reductionPoints = std::vector<juce::Point<float>> (length);
    std::vector<float> steps, edgeSteps, edgeCurve, edgeRows;
    std::vector<HistoryColumn> columnsNow, columnsBefore;
    std::vector<juce::PixelARGB> envelopeColours, reductionColours;
    struct RowBackground
    {
        juce::PixelRGB colour;
        bool uniform = false;
    };
    std::vector<RowBackground> rowBackground; // the background's colour where a whole row has one
    std::vector<juce::uint8> outlineAlpha;
    std::vector<juce::uint8> changedInStrip; // the rows of one strip of columns that a tick drew again
    struct RepaintBand
    {
        int firstColumn, endColumn, fromRow, toRow;
    };
    std::vector<RepaintBand> bands; // what a tick repaints, in device columns and rows of the plot

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryView)
};
} // namespace tl::ui
