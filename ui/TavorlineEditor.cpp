#include "TavorlineEditor.h"

#include "../engine/TavorlineProcessor.h"

namespace
{
constexpr int designWidth = tl::ui::MainView::designWidth;
constexpr int designHeight = tl::ui::MainView::designHeight;
} // namespace

TavorlineEditor::TavorlineEditor (TavorlineProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), view (p)
{
    addAndMakeVisible (view);
    // The view covers the whole window, but through its scale transform, and JUCE only leaves out
    // what lies behind opaque children that have none: without this, the host's window (the VST3
    // wrapper fills it black) would be painted under every area the view repaints.
    setOpaque (true);

    view.onScaleChosen = [this] (double scale) {
        processor.setUiScale (scale);
        setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
    };

    // Read before the limits are set: setting them already resizes the window.
    const double scale = juce::jlimit (minScale, maxScale, processor.getUiScale());

    setResizable (true, true);
    setResizeLimits (900, 570, 2400, 1520);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));

    storesScale = true;
    resized(); // stores the factor the window really has, also when setSize changed nothing
}

TavorlineEditor::~TavorlineEditor() = default;

void TavorlineEditor::paint (juce::Graphics& g)
{
    // Only the edge pixels that the scaled view covers in part are left: black, as behind a host's
    // editor, so that the view's edges blend over what they always did.
    const auto covered = juce::Rectangle<float> (0.0f, 0.0f, (float) designWidth, (float) designHeight)
                             .transformedBy (view.getTransform());
    g.excludeClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (covered.getX()), (int) std::ceil (covered.getY()),
                                                                   (int) std::floor (covered.getRight()),
                                                                   (int) std::floor (covered.getBottom())));
    if (! g.isClipEmpty())
        g.fillAll (juce::Colours::black);
}

void TavorlineEditor::resized()
{
    const float scale = (float) getWidth() / (float) designWidth;
    view.setTransform (juce::AffineTransform::scale (scale));
    view.setBounds (0, 0, designWidth, designHeight);
    if (storesScale)
        processor.setUiScale (scale);
}
