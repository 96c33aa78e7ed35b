// Whole-editor pictures for looking at: <build>/gallery/editor-*.png.

#include "EditorFixture.h"

namespace tl::test::ui
{
namespace
{

class EditorGalleryTest : public EditorTest
{
};

TEST_F (EditorGalleryTest, WholeEditorAtThreeSizes)
{
    for (double size : { 0.75, 1.0, 2.0 })
    {
        processor.setUiScale (size);
        openEditor();
        const auto percent = juce::String (juce::roundToInt (size * 100));
        if (size == 1.0)
            writeGallery (*editor, "editor-tip-100", 1.0f);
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
        EXPECT_LT (image.getPixelAt (juce::roundToInt (600 * size), juce::roundToInt (70 * size)).getBrightness(), 0.2f);
        closeEditor();
    }

    processor.setUiScale (1.0);
    openEditor();
    for (int tab = 1; tab <= 4; ++tab)
    {
        click (*view->tabs[tab]);
        writeGallery (*editor, "editor-tab-" + juce::String (tab), 1.0f);
    }
}

} // namespace
} // namespace tl::test::ui
