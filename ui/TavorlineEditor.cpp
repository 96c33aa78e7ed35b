#include "TavorlineEditor.h"

#include "../engine/TavorlineProcessor.h"

namespace
{
constexpr int designWidth = tl::ui::MainView::designWidth;
constexpr int designHeight = tl::ui::MainView::designHeight;

struct Surroundings
{
    const juce::Displays::Display* display = nullptr;
    juce::BorderSize<int> frame; // what the window adds around the editor, native frame included
};

// The display an editor is shown on and the frame around it. An editor not yet in a window on the
// desktop (a plug-in editor is built before the host puts it into one) has no frame to see and
// counts as on the main display.
Surroundings surroundingsOf (const juce::Component& editor)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    auto* top = editor.getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return { displays.getPrimaryDisplay(), {} };

    const auto inTop = top->getLocalArea (&editor, editor.getLocalBounds());
    juce::BorderSize<int> frame (inTop.getY(), inTop.getX(), top->getHeight() - inTop.getBottom(),
                                 top->getWidth() - inTop.getRight());
    if (const auto native = peer->getFrameSizeIfPresent())
        frame = frame.addedTo (*native);
    return { displays.getDisplayForRect (frame.addedTo (editor.getScreenBounds())), frame };
}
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
        setSizeForScale (fittingScale (scale));
        keepWindowOnDisplay();
        // The factor the window really has, also when the size didn't change.
        processor.setUiScale ((float) getWidth() / (float) designWidth);
    };

    // Read before the limits are set: setting them already resizes the window.
    const double scale = fittingScale (processor.getUiScale());

    setResizable (true, true);
    setResizeLimits (900, 570, 2400, 1520);
    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) designWidth / (double) designHeight);

    setSizeForScale (scale);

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
    // The bounds stay at design size; the transform alone does the scaling.
    view.setBounds (0, 0, designWidth, designHeight);
    if (storesScale)
        processor.setUiScale (scale);
}

void TavorlineEditor::parentHierarchyChanged()
{
    if (! storesScale || getTopLevelComponent()->getPeer() == nullptr)
        return;

    const auto scale = fittingScale ((double) getWidth() / designWidth);
    if (juce::roundToInt (designWidth * scale) < getWidth())
        setSizeForScale (scale);
    keepWindowOnDisplay();
}

double TavorlineEditor::fittingScale (double wanted) const
{
    const auto scale = juce::jlimit (minScale, maxScale, wanted);
    const auto [display, frame] = surroundingsOf (*this);
    if (display == nullptr)
        return scale;

    const auto area = display->userArea;
    const auto room = juce::jmin ((double) (area.getWidth() - frame.getLeftAndRight()) / designWidth,
                                  (double) (area.getHeight() - frame.getTopAndBottom()) / designHeight);
    return juce::jlimit (minScale, scale, room);
}

void TavorlineEditor::setSizeForScale (double scale)
{
    setSize (juce::roundToInt (designWidth * scale), juce::roundToInt (designHeight * scale));
}

void TavorlineEditor::keepWindowOnDisplay()
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent());
    if (window == nullptr || window->getPeer() == nullptr)
        return;

    const auto [display, frame] = surroundingsOf (*this);
    if (display == nullptr)
        return;
    juce::BorderSize<int> native;
    if (const auto size = window->getPeer()->getFrameSizeIfPresent())
        native = *size;
    const auto outer = native.addedTo (window->getBounds());
    const auto inside = outer.constrainedWithin (display->userArea);
    if (inside.getPosition() != outer.getPosition())
        window->setTopLeftPosition (inside.getX() + native.getLeft(), inside.getY() + native.getTop());
}
