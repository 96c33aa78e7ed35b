// The refresh clock: ticks from a timer with no window, from the window's blanks on one, and never
// a pause whichever way the window goes.

#include "ui/RefreshClock.h"

#include "support/UiHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tl::test::ui;

namespace
{
struct RefreshClockTest : ::testing::Test
{
    RefreshClockTest() { box.setSize (120, 60); }

    // The ticks over the next `milliseconds`.
    std::vector<double> ticksDuring (int milliseconds)
    {
        ticks.clear();
        pump (milliseconds);
        return ticks;
    }

    // Whether the window's display gives vertical blanks at all (one under Wine may give none).
    static bool blanksCome (juce::Component& onWindow)
    {
        int blanks = 0;
        juce::VBlankAttachment counter (&onWindow, [&blanks] { ++blanks; });
        return pumpUntil ([&blanks] { return blanks > 2; }, 1500);
    }

    static double smallestGap (const std::vector<double>& at)
    {
        double gap = 1.0e9;
        for (size_t i = 1; i < at.size(); ++i)
            gap = juce::jmin (gap, at[i] - at[i - 1]);
        return gap;
    }

    juce::Component box;
    std::vector<double> ticks;
    tl::ui::RefreshClock clock { box, 33, [this] { ticks.push_back (juce::Time::getMillisecondCounterHiRes()); } };
};
} // namespace

TEST_F (RefreshClockTest, WithNoWindowTheTimerTicksAtTheClocksPeriod)
{
    const auto at = ticksDuring (660);
    EXPECT_FALSE (clock.ridesBlanks());
    EXPECT_GE (at.size(), 14u); // 20 at 33 ms; a loaded machine's timer may come late
    EXPECT_LE (at.size(), 21u);
}

TEST_F (RefreshClockTest, OnAWindowTheTicksRideItsBlanksAtTheSameRate)
{
    UiWindow window (box);
    const bool blanks = blanksCome (box);
    if (blanks)
    {
        ASSERT_TRUE (pumpUntil ([this] { return clock.ridesBlanks(); }, 3000));
    }
    const auto at = ticksDuring (1000);
    EXPECT_EQ (clock.ridesBlanks(), blanks);
    // 30 a second, as from the timer: the blanks come faster, and the clock keeps to its period.
    EXPECT_GE (at.size(), 22u);
    EXPECT_LE (at.size(), 32u);
    // No bursts: a late blank doesn't bring the missed ticks all at once.
    EXPECT_GE (smallestGap (at), 8.0);
}

TEST_F (RefreshClockTest, WhenTheWindowGoesTheTimerTakesOverAndTheNextWindowsBlanksTakeBack)
{
    auto window = std::make_unique<UiWindow> (box);
    if (! blanksCome (box))
        GTEST_SKIP() << "this display gives no vertical blanks";
    ASSERT_TRUE (pumpUntil ([this] { return clock.ridesBlanks(); }, 3000));

    window.reset();
    EXPECT_FALSE (clock.ridesBlanks());
    EXPECT_GE (ticksDuring (660).size(), 14u);

    window = std::make_unique<UiWindow> (box);
    EXPECT_TRUE (pumpUntil ([this] { return clock.ridesBlanks(); }, 3000));
    EXPECT_GE (ticksDuring (660).size(), 14u);
}

TEST_F (RefreshClockTest, WhenTheBlanksStopWithNoWordTheTimerTakesOver)
{
    // A window deleted under its component tells it nothing: the blanks just stop.
    box.addToDesktop (0);
    box.setVisible (true);
    if (! blanksCome (box))
    {
        box.removeFromDesktop();
        GTEST_SKIP() << "this display gives no vertical blanks";
    }
    ASSERT_TRUE (pumpUntil ([this] { return clock.ridesBlanks(); }, 3000));
    box.removeFromDesktop();
    const auto removed = juce::Time::getMillisecondCounterHiRes();

    const auto at = ticksDuring (1200);
    EXPECT_FALSE (clock.ridesBlanks());
    ASSERT_FALSE (at.empty());
    // One pause while the timer waits to be sure, then the period again.
    auto longest = at.front() - removed;
    for (size_t i = 1; i < at.size(); ++i)
        longest = juce::jmax (longest, at[i] - at[i - 1]);
    EXPECT_LT (longest, 500.0);
    EXPECT_GE (at.size(), 18u);
}
