#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tl::ui
{
// Calls `tick` about every `periodMs` on the message thread, from construction to destruction.
// While the owner is on a window, the ticks ride the window's vertical blanks: JUCE wakes the
// message thread for each blank anyway (to paint what was repainted), so a tick there costs no
// wake-up and no timer message of its own, and what it repaints is painted in the same pass. A
// juce::Timer ticks instead while the owner has no window, and takes over when the blanks stop
// coming (a display asleep, a session without one), so the ticks never pause.
class RefreshClock : private juce::ComponentPeer::VBlankListener,
                     private juce::ComponentListener,
                     private juce::Timer
{
public:
    RefreshClock (juce::Component& owner, int periodMs, std::function<void()> tick);
    ~RefreshClock() override;

    // True while the ticks come from the window's blanks, false while from the timer.
    bool ridesBlanks() const noexcept { return onBlanks; }

private:
    void onVBlank() override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void timerCallback() override;

    void followPeer();

    juce::Component& owner;
    const double period;
    std::function<void()> tick;
    juce::ComponentPeer* peer = nullptr;
    bool onBlanks = false;
    double nextTickMs = 0.0, lastBlankMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RefreshClock)
};
} // namespace tl::ui
