#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

namespace tl::ui
{
// What a fill covers of one device column of the history's plot: the rows from `top` to `bottom`.
struct HistorySpan
{
    float top = 0.0f, bottom = 0.0f;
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
    void renderPlot();

    std::array<float, length> inputDb;
    std::array<float, length> outputDb;
    std::array<float, length> reductionDb;
    int writeIndex = 0;
    int sameRun = length; // how many of the newest samples are alike; all are at the start

    // What never moves (card, grid, labels, legend) is drawn once per size and pixel scale; the
    // plot is drawn at device resolution after a push and then only copied.
    juce::Image staticLayer;  // the whole view, with the legend
    juce::Image plotUnder;    // the static layer's plot area, opaque, for a quick restart
    juce::Image plotFilled;   // the same with the envelope's colour over every column
    juce::Image legendLayer;  // the legend alone, over the curves
    juce::Image plot;         // the finished plot area
    juce::Rectangle<int> plotPixels, legendPixels; // their device-pixel bounds in the view
    float layerScale = 0.0f;
    juce::Point<int> layerSize;
    bool plotStale = true;

    // The plot's working lists, kept so that drawing a tick allocates nothing: the curves' points,
    // and per device column its place in the history, its spans and colours.
    std::vector<juce::Point<float>> topPoints = std::vector<juce::Point<float>> (length);
    std::vector<juce::Point<float>> inputPoints = std::vector<juce::Point<float>> (length);
    std::vector<juce::Point<float>> reductionPoints = std::vector<juce::Point<float>> (length);
    std::vector<float> steps, edgeSteps, edgeRows;
    std::vector<HistorySpan> spans;
    std::vector<juce::PixelARGB> envelopeColours, reductionColours;
    std::vector<juce::uint8> outlineAlpha, inputAlpha, reductionOutlineAlpha;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HistoryView)
};
} // namespace tl::ui
