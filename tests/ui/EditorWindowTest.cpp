// The editor window: its size, its limits and the size factor each instance keeps.

#include "EditorFixture.h"

namespace tl::test::ui
{
namespace
{

class EditorWindowTest : public EditorTest
{
protected:
    // Drags the window's corner resizer by (dx, dy) window pixels.
    void dragCorner (float dx, float dy)
    {
        // A point 4 px inside the bottom right corner, where the resizer lies. It is worked out
        // from the current size, as each drag moves the corner.
        const juce::Point<float> corner ((float) editor->getWidth() - 4.0f, (float) editor->getHeight() - 4.0f);
        window->drag (corner, corner + juce::Point<float> (dx, dy));
        pump (50);
    }
};

TEST_F (EditorWindowTest, FreshInstanceOpensAtDesignSizeAndStoresOne)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 760);
    EXPECT_DOUBLE_EQ (processor.getUiScale(), 1.0);
    // At factor 1 the view fills the window exactly. Other factors are checked through its
    // transform.
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 1200, 760));
}

// Setting the size limits resizes the still-empty window to the lower limit; that resize must
// not overwrite the stored factor, or every editor would open at 75 %.
TEST_F (EditorWindowTest, StoredFactorsOpenAtTheirSizeOrAreClamped)
{
    struct Case { double stored; int width, height; double storedAfter; };
    // Width and height are 1200 and 760 times the factor, which is limited to 0.75 to 2.0. So 3.0
    // opens at 2400 x 1520 and 2.0 replaces it in the processor.
    const Case cases[] = {
        { 1.5, 1800, 1140, 1.5 },
        { 1.25, 1500, 950, 1.25 },
        { 0.75, 900, 570, 0.75 },
        { 3.0, 2400, 1520, 2.0 },
        { 0.5, 900, 570, 0.75 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        processor.setUiScale (c.stored);
        openEditor();
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        EXPECT_NEAR (processor.getUiScale(), c.storedAfter, 1e-6);
        EXPECT_NEAR (view->getTransform().getScaleFactor(), c.storedAfter, 1e-6);
        closeEditor();
    }
}

TEST_F (EditorWindowTest, DraggingTheCornerKeepsTheAspectAndLimitsAndStoresTheFactor)
{
    openEditor();

    // Keeps the aspect: 200 px of width go with 126.67 px of height, and 760 - 126.67 = 633.33.
    // Hence the tolerance of 1 for the height.
    dragCorner (-200.0f, -200.0f * 760.0f / 1200.0f);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_NEAR (editor->getHeight(), 633, 1);
    EXPECT_NEAR (processor.getUiScale(), 1000.0 / 1200.0, 1e-6);

    // Would give 400 px of width, so the lower limit must stop it at 900 x 570.
    dragCorner (-600.0f, -600.0f);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 570);
    EXPECT_NEAR (processor.getUiScale(), 0.75, 1e-6);

    // 900 + 2000 is beyond the upper limit of 2400.
    dragCorner (2000.0f, 2000.0f);
    EXPECT_EQ (editor->getWidth(), 2400);
    EXPECT_EQ (editor->getHeight(), 1520);
    EXPECT_NEAR (processor.getUiScale(), 2.0, 1e-6);
}

TEST_F (EditorWindowTest, ReopeningRestoresTheChosenSize)
{
    for (double chosen : { 0.75, 1.5 })
    {
        SCOPED_TRACE (chosen);
        // Back to 1.0, so that the factor from the round before cannot make this one pass.
        processor.setUiScale (1.0);
        openEditor();
        // Calls the view's callback directly, so this test needs no popup menu and runs under Wine
        // too.
        view->onScaleChosen (chosen);
        EXPECT_EQ (editor->getWidth(), juce::roundToInt (1200 * chosen));
        closeEditor();

        // The first editor is destroyed by now. The size can only come from the factor kept in the
        // processor.
        openEditor();
        EXPECT_EQ (editor->getWidth(), juce::roundToInt (1200 * chosen));
        EXPECT_EQ (editor->getHeight(), juce::roundToInt (760 * chosen));
        EXPECT_NEAR (processor.getUiScale(), chosen, 1e-6);
        closeEditor();
    }
}

TEST_F (EditorWindowTest, WindowSizeMenuEntryResizesTheWindow)
{
    if (runningUnderWine())
        GTEST_SKIP() << "popup menus lose the focus under Wine";
    openEditor();
    ASSERT_TRUE (chooseFromMore (1, 3)); // "Window size" > "150 %"
    EXPECT_EQ (editor->getWidth(), 1800);
    EXPECT_EQ (editor->getHeight(), 1140);
    EXPECT_NEAR (processor.getUiScale(), 1.5, 1e-6);
}

} // namespace
} // namespace tl::test::ui
