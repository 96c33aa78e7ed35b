#include "UiHarness.h"

#include <gtest/gtest.h>

namespace juce
{
// JUCE's own one-message dispatch (juce_events, Linux and Windows); the project builds without modal
// loops, so MessageManager::runDispatchLoopUntil is not there.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tl::test::ui
{
namespace
{
constexpr int separateClickGap = 1000; // longer than JUCE's double-click time

class WindowHolder : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};
} // namespace

// The condition never holds, so messages are dispatched for the full time.
void pump (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

// The condition is tested before the deadline and once more after it, so even a timeout of 0 gives
// a true answer, though no message is dispatched then.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);
    for (;;)
    {
        if (condition())
            return true;
        if (juce::Time::getMillisecondCounter() >= end)
            return condition();
        // Sleeps only when the queue was empty, so a backlog is worked off without delay, with the
        // condition tested between messages.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
}

// Normally the content is scaled inside a black holder that becomes the window. When the content
// is the window itself, it goes on the desktop as it is and the scale is not applied.
UiWindow::UiWindow (juce::Component& content, float scale, bool contentIsWindowIn)
    : target (content), factor (scale), contentIsWindow (contentIsWindowIn)
{
    juce::Component* window = &target;
    if (! contentIsWindow)
    {
        holder = std::make_unique<WindowHolder>();
        holder->setOpaque (true);
        // Rounded up so the scaled content isn't cut off: a width of 101 at 1.5 gives 152.
        holder->setSize (juce::roundToInt (std::ceil ((float) target.getWidth() * factor)),
                         juce::roundToInt (std::ceil ((float) target.getHeight() * factor)));
        target.setTransform (juce::AffineTransform::scale (factor));
        target.setTopLeftPosition (0, 0);
        holder->addAndMakeVisible (target);
        window = holder.get();
    }

    window->setTopLeftPosition (40, 40);
    window->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window->setVisible (true);
    window->toFront (true);
    // The window system grants focus in its own time. The wait ends after 3 seconds and the result
    // is ignored, so a test that depends on focus must ask for it.
    pumpUntil ([this] { return hasKeyboardFocus(); }, 3000);
    pump (20);
}

UiWindow::~UiWindow()
{
    juce::ModifierKeys::currentModifiers = {};
    if (holder != nullptr)
    {
        holder->removeChildComponent (&target);
        target.setTransform ({});
        holder.reset();
    }
    else if (! released && target.isOnDesktop())
    {
        target.removeFromDesktop();
    }
    pump (10);
}

juce::ComponentPeer& UiWindow::peer() const
{
    auto* window = holder != nullptr ? holder.get() : &target;
    auto* p = window->getPeer();
    if (p == nullptr)
        throw std::runtime_error ("the test window has no peer (no display?)");
    return *p;
}

bool UiWindow::hasKeyboardFocus() const
{
    auto* window = holder != nullptr ? holder.get() : &target;
    // Doesn't use peer(), which throws without a window; the constructor's wait needs a plain
    // false.
    auto* p = window->getPeer();
    return p != nullptr && p->isFocused();
}

juce::Point<float> UiWindow::toPeer (juce::Point<float> position) const
{
    // Undoes the content's scaling: at a factor of 2, its point (10, 5) becomes (20, 10) in the
    // holder.
    return peer().getComponent().getLocalPoint (&target, position);
}

juce::int64 UiWindow::nextEventTime (int gapMilliseconds)
{
    // Event time may run ahead of real time, so gaps need no waiting: after an event at 5000, a
    // gap of 1000 gives at least 6000.
    lastEventTime = juce::jmax (juce::Time::currentTimeMillis(), lastEventTime + gapMilliseconds);
    return lastEventTime;
}

void UiWindow::send (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // Set globally too, for components that ask for the current modifiers instead of the event's.
    // The time is the last one taken, so callers advance the clock first.
    juce::ModifierKeys::currentModifiers = modifiers;
    peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, toPeer (position), modifiers,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, lastEventTime);
}

void UiWindow::move (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    nextEventTime();
    send (position, modifiers.withoutMouseButtons());
}

void UiWindow::mouseDown (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // Keys and buttons are kept apart until mouseUp, so drags repeat both and the release can drop
    // the buttons alone. Without a button in the modifiers, the left one is pressed.
    held = modifiers.withoutMouseButtons();
    buttons = modifiers.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers;
    if (buttons.getRawFlags() == 0)
        buttons = juce::ModifierKeys::leftButtonModifier;

    // Hover first, as a real pointer would arrive, then press.
    nextEventTime();
    send (position, held);
    nextEventTime();
    send (position, held.withFlags (buttons.getRawFlags()));
}

void UiWindow::mouseDragTo (juce::Point<float> position)
{
    nextEventTime (15);
    send (position, held.withFlags (buttons.getRawFlags()));
}

void UiWindow::mouseUp (juce::Point<float> position)
{
    nextEventTime();
    // An event without button flags is what tells JUCE that the button was released.
    send (position, held);
    buttons = {};
    held = {};
    juce::ModifierKeys::currentModifiers = {};
}

void UiWindow::click (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    // Keeps two calls in a row from being counted as a double click.
    nextEventTime (separateClickGap);
    mouseDown (position, modifiers);
    mouseUp (position);
}

void UiWindow::doubleClick (juce::Point<float> position, juce::ModifierKeys modifiers)
{
    click (position, modifiers);
    // The second press skips the long gap that click() puts in front, so JUCE counts it together
    // with the first.
    nextEventTime (60);
    mouseDown (position, modifiers);
    mouseUp (position);
}

void UiWindow::drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys modifiers, int steps)
{
    nextEventTime (separateClickGap);
    mouseDown (from, modifiers);
    // At least one step avoids a division by zero. Four steps from x 0 to 100 visit 25, 50, 75 and
    // 100, so the last drag always lands on the target.
    steps = juce::jmax (1, steps);
    for (int i = 1; i <= steps; ++i)
        mouseDragTo (from + (to - from) * ((float) i / (float) steps));
    mouseUp (to);
}

void UiWindow::wheel (juce::Point<float> position, float deltaY, float deltaX)
{
    move (position);
    juce::MouseWheelDetails details;
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = false;
    details.isSmooth = false;
    details.isInertial = false;
    peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, toPeer (position),
                             nextEventTime(), details);
}

bool UiWindow::keyPress (const juce::KeyPress& key)
{
    // The peer's call takes only a key code and a character; JUCE reads the modifiers from this
    // global.
    juce::ModifierKeys::currentModifiers = key.getModifiers();
    const auto handled = peer().handleKeyPress (key.getKeyCode(), key.getTextCharacter());
    juce::ModifierKeys::currentModifiers = {};
    // Text editors post their Return and Escape handling.
    pump (10);
    return handled;
}

void UiWindow::typeText (const juce::String& text)
{
    for (auto c : text)
        keyPress (juce::KeyPress ((int) c, {}, c));
}

juce::Point<float> UiWindow::centreOf (const juce::Component& child) const
{
    return target.getLocalPoint (&child, child.getLocalBounds().toFloat().getCentre());
}

juce::StringArray visibleTexts (juce::Component& root)
{
    juce::StringArray texts;
    for (auto* c : findAll<juce::Component> (root))
    {
        if (! c->isShowing())
            continue;
        // A label being edited is passed over, since its current text is in its editor.
        if (auto* label = dynamic_cast<juce::Label*> (c); label != nullptr && ! label->isBeingEdited())
            texts.add (label->getText());
        else if (auto* button = dynamic_cast<juce::Button*> (c))
            texts.add (button->getButtonText());
        else if (auto* editor = dynamic_cast<juce::TextEditor*> (c))
            texts.add (editor->getText());
        else if (auto* box = dynamic_cast<juce::ComboBox*> (c))
            texts.add (box->getText());
    }
    texts.removeEmptyStrings();
    return texts;
}

juce::Image snapshot (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::Colour pixelAt (const juce::Image& image, juce::Point<int> position, float scale)
{
    // Aims at the middle of the scaled pixel: position 10 at a scale of 3 covers pixels 30 to 32
    // and reads 31.
    return image.getPixelAt (juce::roundToInt (((float) position.x + 0.5f) * scale - 0.5f),
                             juce::roundToInt (((float) position.y + 0.5f) * scale - 0.5f));
}

juce::Colour pixelAt (juce::Component& component, juce::Point<int> position, float scale)
{
    // Paints the whole component on each call; to check several pixels, take one snapshot and use
    // the overload for images.
    return pixelAt (snapshot (component, scale), position, scale);
}

juce::Colour over (juce::Colour below, juce::Colour above)
{
    return below.withAlpha (1.0f).overlaidWith (above);
}

int colourDistance (juce::Colour a, juce::Colour b)
{
    // The largest difference in a single channel, not the sum: 2 in red and 5 in blue give 5.
    return juce::jmax (std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()),
                       std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

bool anyPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance,
                   float scale)
{
    // Widened to whole pixels, then clipped to the image; an area wholly outside it leaves nothing
    // to scan and gives false.
    const auto scaled = (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    for (int y = scaled.getY(); y < scaled.getBottom(); ++y)
        for (int x = scaled.getX(); x < scaled.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), colour) <= tolerance)
                return true;
    return false;
}

Backdrop::Backdrop (juce::Component& child, juce::Colour colour) : background (colour)
{
    setOpaque (true);
    // The size is taken once, so resizing the child later doesn't resize the backdrop.
    setSize (child.getWidth(), child.getHeight());
    child.setTopLeftPosition (0, 0);
    addAndMakeVisible (child);
}

juce::File galleryFolder()
{
    return juce::File (TAVORLINE_GALLERY_DIR);
}

juce::File writeGallery (juce::Component& component, const juce::String& name, float scale)
{
    auto folder = galleryFolder();
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // A JUCE file stream appends to an existing file, so the old picture has to go first.
    file.deleteFile();

    const auto image = snapshot (component, scale);
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // Marks the test as failed but lets it go on, and the file is returned either way.
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        ADD_FAILURE() << "could not write " << file.getFullPathName();
    return file;
}
} // namespace tl::test::ui
