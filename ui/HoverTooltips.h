#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace tl::ui
{
// The tooltips of a component and everything in it. JUCE's tooltip window watches the mouse on two
// timers for as long as it exists (its own, and the desktop's, which asks the display where the
// mouse is), so it is made when the mouse comes over the component and let go once the mouse is
// elsewhere: an open editor that nobody points at costs neither.
class HoverTooltips : private juce::MouseListener
{
public:
    HoverTooltips (juce::Component& owner, int delayMs);
    ~HoverTooltips() override;

    // Called now and then (each refresh tick): lets the tooltip window go once the mouse has left.
    void releaseWhenMouseAway();

    // The tooltip window while the mouse is over the component, else null.
    juce::TooltipWindow* getWindow() noexcept { return window.has_value() ? &*window : nullptr; }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;

    void make();
    bool mouseIsOver() const;

    juce::Component& owner;
    const int delayMs;
    std::optional<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverTooltips)
};
} // namespace tl::ui
