#pragma once

// Test harness for editor components: real windows, real input through the window peer.
//
//   tl::test::ui::UiWindow window (component, 1.5f);   // on the desktop at scale 1.5 (design px x 1.5)
//   window.click ({ 40, 30 });                           // positions are the component's own (design) pixels
//   window.click ({ 40, 30 }, juce::ModifierKeys::altModifier);
//   window.drag ({ 40, 30 }, { 40, 10 }, juce::ModifierKeys::shiftModifier);  // down, 8 moves, up
//   window.doubleClick (p);  window.wheel (p, 0.25f);  window.move (p);  // move = hover
//   window.mouseDown (p); window.mouseDragTo (q); window.mouseUp (q);    // by hand
//   window.keyPress (juce::KeyPress (juce::KeyPress::returnKey));  window.typeText ("-3");
//   window.centreOf (child)                              // a child's centre in the component's pixels
//   pump (50);  pumpUntil ([&] { return ...; }, 2000);   // run the message loop
//   findAll<juce::Label> (root), findNamed<juce::Button> (root, "name"), visibleTexts (root)
//   pixelAt (component, { x, y }, scale)                  // colour of createComponentSnapshot
//   writeGallery (component, "knob-compact", 2.0f)        // PNG into <build>/gallery/knob-compact.png
//
// Every injected button and modifier change is also written to ModifierKeys::currentModifiers (the
// peer does not do that itself; undo grouping and popup menus read it). Clicks are spaced in time so
// that separate clicks are never taken for a double-click.
//
// The window tests run one at a time on one display (CTest RESOURCE_LOCK "ui_display"): X gives the
// keyboard focus to one window only. The test program starts openbox itself when the display has no
// window manager (JUCE's X11 code needs one, and openbox keeps windows at their asked size).
// Components drawn only through createComponentSnapshot need no window.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace tl::test::ui
{
// Runs the message loop for the given time.
void pump (int milliseconds);

// Runs the message loop until the condition holds or the time is up; returns the condition.
bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000);

class UiWindow
{
public:
    // Puts `content` on the desktop: inside a window of its size times `scale`, drawn through a
    // transform. With `contentIsWindow` the component itself becomes the window (an editor, which
    // scales itself; `scale` must then be 1).
    explicit UiWindow (juce::Component& content, float scale = 1.0f, bool contentIsWindow = false);
    ~UiWindow();

    juce::Component& content() const noexcept { return target; }
    // Lets go of content that shows as its own window, so that its owner may delete it at once
    // with no message-loop turn in between (this window's destructor runs the loop); the
    // destructor then leaves the content alone.
    void release() noexcept { released = true; }
    juce::ComponentPeer& peer() const;
    float scale() const noexcept { return factor; }
    bool hasKeyboardFocus() const;

    // Mouse input at positions in the content's own pixels. Left button unless a modifier names
    // another button (juce::ModifierKeys::rightButtonModifier ...).
    void move (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void mouseDown (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void mouseDragTo (juce::Point<float> position);
    void mouseUp (juce::Point<float> position);
    void click (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void doubleClick (juce::Point<float> position, juce::ModifierKeys modifiers = {});
    void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys modifiers = {}, int steps = 8);
    void wheel (juce::Point<float> position, float deltaY, float deltaX = 0.0f);

    // Keys go to the focused component; the key's modifiers are current while it is handled. Each
    // press then runs the message loop for 10 ms (text editors post their Return and Escape).
    bool keyPress (const juce::KeyPress& key);
    void typeText (const juce::String& text);

    // Where a child's centre lies in the content's pixels.
    juce::Point<float> centreOf (const juce::Component& child) const;

private:
    juce::Point<float> toPeer (juce::Point<float> position) const;
    juce::int64 nextEventTime (int gapMilliseconds = 5);
    void send (juce::Point<float> position, juce::ModifierKeys modifiers);

    juce::Component& target;
    float factor;
    bool contentIsWindow;
    bool released = false;
    std::unique_ptr<juce::Component> holder;
    juce::ModifierKeys held;          // keyboard modifiers of the current press
    juce::ModifierKeys buttons;       // buttons of the current press
    juce::int64 lastEventTime = 0;

    JUCE_DECLARE_NON_COPYABLE (UiWindow)
};

// Every descendant of `root` of type T (depth first, root excluded).
template <typename T>
std::vector<T*> findAll (juce::Component& root)
{
    std::vector<T*> found;
    for (auto* child : root.getChildren())
    {
        if (auto* typed = dynamic_cast<T*> (child))
            found.push_back (typed);
        auto deeper = findAll<T> (*child);
        found.insert (found.end(), deeper.begin(), deeper.end());
    }
    return found;
}

// The first descendant of type T with the component name `name`, or null.
template <typename T = juce::Component>
T* findNamed (juce::Component& root, const juce::String& name)
{
    for (auto* c : findAll<T> (root))
        if (c->getName() == name)
            return c;
    return nullptr;
}

// Texts of the showing labels, buttons, text editors and combo boxes below `root`. Text that a
// component paints itself is not here: check such text through pixels.
juce::StringArray visibleTexts (juce::Component& root);

// The component drawn alone (no window needed), at the given scale.
juce::Image snapshot (juce::Component& component, float scale = 1.0f);

// The colour at a pixel of the component's snapshot, the position in its own (unscaled) pixels.
juce::Colour pixelAt (juce::Component& component, juce::Point<int> position, float scale = 1.0f);
juce::Colour pixelAt (const juce::Image& image, juce::Point<int> position, float scale = 1.0f);

// Colour checks: `above` composited over an opaque `below`; channel distance; whether any pixel of
// an area (the component's own pixels) lies within `tolerance` of a colour.
juce::Colour over (juce::Colour below, juce::Colour above);
int colourDistance (juce::Colour a, juce::Colour b);
bool anyPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance,
                   float scale = 1.0f);

// An opaque backdrop of a given colour holding one child at (0, 0), so that snapshots composite the
// child over a known colour.
class Backdrop : public juce::Component
{
public:
    Backdrop (juce::Component& child, juce::Colour colour);
    void paint (juce::Graphics& g) override { g.fillAll (background); }

private:
    juce::Colour background;
};

// The folder the gallery PNGs go to: <build>/gallery.
juce::File galleryFolder();

// Writes the component's snapshot as <build>/gallery/<name>.png and returns the file.
juce::File writeGallery (juce::Component& component, const juce::String& name, float scale = 2.0f);
} // namespace tl::test::ui
