// Whole-editor pictures for looking at: <build>/gallery/editor-*.png.

#include "EditorFixture.h"

#include <cmath>

namespace tl::test::ui
{
namespace
{

class EditorGalleryTest : public EditorTest
{
};

TEST_F (EditorGalleryTest, WholeEditorAtThreeSizes)
{
    openEditor();
    // A new processor's first editor shows the tip. The test needs it for the first picture, so
    // its absence ends the test here.
    ASSERT_TRUE (view->getCoach().isVisible());
    tick();
    writeGallery (*editor, "editor-tip-100", 1.0f);
    closeEditor();

    for (double size : { 0.75, 1.0, 2.0 })
    {
        // Set before opening, because the editor takes its size from the stored factor when it is
        // created.
        processor.setUiScale (size);
        openEditor();
        const auto percent = juce::String (juce::roundToInt (size * 100));
        // Closing the editor does not dismiss the tip, so it can show again. It would cover the
        // overview, and its button is clicked only if it is there.
        if (view->getCoach().isVisible())
            click (buttonIn (view->getCoach(), "Got it"));
        tick();
        ASSERT_EQ (view->currentTab, 0);
        const auto file = writeGallery (*editor, "editor-overview-" + percent, 1.0f);
        EXPECT_TRUE (file.existsAsFile());

        // The picture is the editor's size, with the background and a card's top edge where the
        // layout puts them.
        const auto image = snapshot (*editor);
        EXPECT_EQ (image.getWidth(), editor->getWidth());
        // The point is given in design pixels and scaled: (600, 70) becomes (1200, 140) at 2.0.
        EXPECT_LT (image.getPixelAt (juce::roundToInt (600 * size), juce::roundToInt (70 * size)).getBrightness(), 0.2f);
        closeEditor();
    }

    processor.setUiScale (1.0);
    openEditor();

    // Moving meters, readouts and status lines.
    processor.apvts.getParameter ("in_autolevel")->setValueNotifyingHost (1.0f);
    auto& m = processor.engine.meters;
    for (int i = 0; i < 120; ++i)
    {
        // Swings between 0.05 and 0.35. The meters are written again before each tick, so the view
        // has fresh values every time.
        const float level = 0.2f + 0.15f * std::sin ((float) i * 0.2f);
        tl::MeterBlock::storeMax (m.inputPeak, level);
        m.inputRms.store (level * 0.5f);
        tl::MeterBlock::storeMax (m.outputPeak, level * 1.4f);
        m.outputRms.store (level * 0.7f);
        m.outputLufsShort.store (-15.2f);
        m.autoLevelGainDb.store (2.3f);
        tl::MeterBlock::storeMax (m.compGainReductionDb, 3.0f + 2.0f * std::sin ((float) i * 0.3f));
        tl::MeterBlock::storeMax (m.spaceWetPeak1, 0.08f);
        tl::MeterBlock::storeMax (m.limiterGainReductionDb, 1.2f);
        tick();
    }
    writeGallery (*editor, "editor-live-100", 1.0f);

    // Tab 0 was pictured above, so only the other four are clicked.
    for (int tab = 1; tab <= 4; ++tab)
    {
        click (*view->tabs[tab]);
        writeGallery (*editor, "editor-tab-" + juce::String (tab), 1.0f);
    }
}

} // namespace
} // namespace tl::test::ui
