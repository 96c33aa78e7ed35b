// Whole-editor pictures for looking at: <build>/gallery/editor-*.png.

#include "EditorFixture.h"

#include "ui/ModuleTables.h"
#include "ui/look/Palette.h"

#include <algorithm>
#include <cmath>

namespace tl::test::ui
{
namespace
{

class EditorGalleryTest : public EditorTest
{
protected:
    // Each card in its module's colour where the picture must show it: the status dot (7 px at
    // (16, 46), its alpha rising with the status level from a quarter) and the middle of the
    // coloured edge along the card's top.
    void checkCards (const juce::Image& image)
    {
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE (tl::ui::moduleNames[i]);
            auto& c = card (i);
            const auto pixel = [&] (float x, float y) {
                const auto p = editor->getLocalPoint (&c, juce::Point<float> (x, y)).roundToInt();
                return image.getPixelAt (p.x, p.y);
            };
            const auto colour = tl::ui::moduleColour (i);
            const float alpha = std::clamp (c.getStatusLevel(), 0.0f, 1.0f) * 0.75f + 0.25f;
            const auto dot = pixel (19.5f, 49.5f);
            const auto expected = over (pixel (11.5f, 49.5f), colour.withAlpha (alpha));
            EXPECT_LE (colourDistance (dot, expected), 8) << dot.toDisplayString (true) << " for " << expected.toDisplayString (true);

            const auto edge = pixel ((float) c.getWidth() / 2.0f, 0.5f);
            EXPECT_LE (colourDistance (edge, colour), 60) << edge.toDisplayString (true);
            for (int other = 0; other < 4; ++other)
                if (other != i)
                    EXPECT_LT (colourDistance (edge, colour), colourDistance (edge, tl::ui::moduleColour (other))) << edge.toDisplayString (true);
        }
    }
};

TEST_F (EditorGalleryTest, WholeEditorAtThreeSizes)
{
    openEditor();
    ASSERT_TRUE (view->getCoach().isVisible());
    tick();
    writeGallery (*editor, "editor-tip-100", 1.0f);
    closeEditor();

    for (double size : { 0.75, 1.0, 2.0 })
    {
        processor.setUiScale (size);
        openEditor();
        const auto percent = juce::String (juce::roundToInt (size * 100));
        if (view->getCoach().isVisible())
            click (buttonIn (view->getCoach(), "Got it"));
        tick();
        ASSERT_EQ (view->currentTab, 0);
        const auto file = writeGallery (*editor, "editor-overview-" + percent, 1.0f);
        EXPECT_TRUE (file.existsAsFile());

        // The picture is the editor's size, with the cards in their colours where the layout puts them.
        const auto image = snapshot (*editor);
        EXPECT_EQ (image.getWidth(), editor->getWidth());
        checkCards (image);
        closeEditor();
    }

    processor.setUiScale (1.0);
    openEditor();

    // Moving meters, readouts and status lines.
    processor.apvts.getParameter ("in_autolevel")->setValueNotifyingHost (1.0f);
    auto& m = processor.engine.meters;
    for (int i = 0; i < 120; ++i)
    {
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
    EXPECT_GT (card (0).getStatusLevel(), 0.1f) << "the compressor's reduction lights the Dynamics dot";
    checkCards (snapshot (*editor));

    for (int tab = 1; tab <= 4; ++tab)
    {
        click (*view->tabs[tab]);
        writeGallery (*editor, "editor-tab-" + juce::String (tab), 1.0f);
    }
}

} // namespace
} // namespace tl::test::ui
