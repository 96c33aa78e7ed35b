// The editor's tooltip window: there while the mouse is over the editor, showing a control's tip
// after the delay, and gone (with the timers that watch the mouse) once the mouse has left.

#include "EditorFixture.h"

namespace tl::test::ui
{
namespace
{

class HoverTooltipsTest : public EditorTest
{
protected:
    void SetUp() override
    {
        openEditor();
        moveAway();
    }

    // Out of the window, wherever the display's own pointer is.
    void moveAway()
    {
        window->move ({ -40.0f, -40.0f });
        pump (20);
        tick();
    }

    juce::TooltipWindow* tooltips() { return view->tooltipWindow.getWindow(); }
};

TEST_F (HoverTooltipsTest, ComesWithTheMouseShowsTheTipAndGoesWhenTheMouseLeaves)
{
    ASSERT_EQ (tooltips(), nullptr);

    window->move (centre (view->inputMeter));
    ASSERT_NE (tooltips(), nullptr);
    EXPECT_EQ (tooltips()->getParentComponent(), view);
    EXPECT_TRUE (tooltips()->isAlwaysOnTop());

    // Resting on the meter: its tip shows after the delay, on top of the view.
    EXPECT_TRUE (pumpUntil ([this] { return tooltips() != nullptr && tooltips()->isVisible(); }, 4000));
    EXPECT_EQ (tooltips()->getTipFor (view->inputMeter), "Input level after Gain. Aim for the green zone (-18 dBFS RMS)");
    tick(); // the mouse is still over the view: the window stays
    ASSERT_NE (tooltips(), nullptr);
    EXPECT_TRUE (tooltips()->isVisible());

    moveAway();
    EXPECT_EQ (tooltips(), nullptr);

    // And comes back with the mouse.
    window->move (centre (view->outputMeter));
    EXPECT_NE (tooltips(), nullptr);
}

} // namespace
} // namespace tl::test::ui
