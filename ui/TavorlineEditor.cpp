/*
 * Keeps the window size and the processor's stored scale in step. Both a scale chosen in the view
 * and a dragged window edge end in resized(), which takes the factor from the width, applies it to
 * the view and stores it once storesScale is set.
 */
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

    view.onScaleChosen = [this] (double scale) {
        // Stored here as well, because setSize does not call resized() when the size stays the
        // same.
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

void TavorlineEditor::resized()
{
    const float scale = (float) getWidth() / (float) designWidth;
    view.setTransform (juce::AffineTransform::scale (scale));
    // The bounds stay at design size; the transform alone does the scaling.
    view.setBounds (0, 0, designWidth, designHeight);
    if (storesScale)
        processor.setUiScale (scale);
}
