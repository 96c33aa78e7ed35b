#include "ui/RefreshClock.h"

namespace tl::ui
{
namespace
{
// While the blanks come, the timer only watches for them to stop, at this period...
constexpr int watchPeriodMs = 200;
// ...and takes over when none has come for this long.
constexpr double blanksStoppedMs = 150.0;
// A blank this much before a tick is due counts as on time: waiting for the next would be a whole
// blank late.
constexpr double earlyMs = 2.0;

double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace

RefreshClock::RefreshClock (juce::Component& o, int periodMs, std::function<void()> t)
    : owner (o), period ((double) periodMs), tick (std::move (t))
{
    jassert (periodMs > 0 && tick != nullptr);
    owner.addComponentListener (this);
    nextTickMs = nowMs() + period;
    startTimer (periodMs); // until the first blank comes
    followPeer();
}

RefreshClock::~RefreshClock()
{
    stopTimer();
    owner.removeComponentListener (this);
    if (peer != nullptr && juce::ComponentPeer::isValidPeer (peer))
        peer->removeVBlankListener (this);
}

void RefreshClock::componentParentHierarchyChanged (juce::Component&)
{
    followPeer();
}

void RefreshClock::followPeer()
{
    auto* const current = owner.getPeer();
    if (current != peer)
    {
        if (peer != nullptr && juce::ComponentPeer::isValidPeer (peer))
            peer->removeVBlankListener (this);
        peer = current;
        if (onBlanks) // the timer ticks until the new window's blanks come
        {
            onBlanks = false;
            startTimer ((int) period);
        }
    }
    // Added again even to the same pointer: a new window can take the address of one deleted
    // without telling its components. The list keeps a listener once.
    if (peer != nullptr)
        peer->addVBlankListener (this);
}

void RefreshClock::onVBlank()
{
    const auto now = nowMs();
    lastBlankMs = now;
    if (! onBlanks)
    {
        onBlanks = true;
        startTimer (watchPeriodMs);
    }
    if (now < nextTickMs - earlyMs)
        return;
    // On schedule, so that the ticks keep their rate whatever the display's; after a stall, the
    // schedule starts again from now rather than catching up with a burst.
    nextTickMs = now - nextTickMs > period ? now + period : nextTickMs + period;
    tick();
}

void RefreshClock::timerCallback()
{
    if (onBlanks)
    {
        if (nowMs() - lastBlankMs < blanksStoppedMs)
            return;
        onBlanks = false;
        startTimer ((int) period);
    }
    nextTickMs = nowMs() + period;
    tick();
}
} // namespace tl::ui
