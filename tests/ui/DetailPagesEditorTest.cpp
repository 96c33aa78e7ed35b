// The detail pages inside the editor: the main view's refresh timer feeds them, real audio
// goes through the processor.

#include "EditorFixture.h"
#include "support/DrawnText.h"
#include "support/TestAudio.h"

#include "engine/dsp/DynamicsCurve.h"
#include "support/SettingsHelpers.h"
#include "ui/DynamicsGraph.h"
#include "ui/look/Knob.h"
#include "ui/look/ParamToggle.h"

namespace
{
using namespace tl::test::ui;
using tl::test::DrawnTextRecorder;

class DetailPagesTest : public EditorTest
{
protected:
    void SetUp() override
    {
        processor.setPlayConfigDetails (2, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        openEditor();
    }

    tl::ui::DetailPanel& page (int module) { return *view->panels[(size_t) module]; }

    // Audio for one tick's worth of time, then the tick.
    void playAndTick (const tl::test::Signal& signal, int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            tl::test::play (processor, signal, 0.033);
            tick();
        }
    }
};

TEST_F (DetailPagesTest, SyncSwitchesTheDelayCellOnTheNextTick)
{
    view->selectTab (3);
    tick();
    auto& space = page (2);
    ASSERT_TRUE (space.isShowing());
    auto& box = *findAll<juce::ComboBox> (space).at (0);
    auto& time = *findAll<tl::ui::Knob> (space).at (5);
    auto& sync = *findAll<tl::ui::ParamToggle> (space).at (0);

    EXPECT_TRUE (box.isShowing());
    EXPECT_EQ (box.getText(), "1/8D");
    EXPECT_TRUE (visibleTexts (space).contains ("Rate"));
    EXPECT_FALSE (time.isShowing());

    click (sync);
    EXPECT_TRUE (box.isShowing()) << "until the next tick";
    tick();
    EXPECT_FALSE (box.isShowing());
    EXPECT_TRUE (time.isShowing());
    auto texts = visibleTexts (space);
    EXPECT_TRUE (texts.contains ("Time"));
    EXPECT_TRUE (texts.contains ("375 ms")) << texts.joinIntoString (" | ");
    EXPECT_FALSE (texts.contains ("Rate"));

    click (sync);
    tick();
    EXPECT_TRUE (box.isShowing());
    EXPECT_FALSE (time.isShowing());
    EXPECT_TRUE (visibleTexts (space).contains ("Rate"));
}

TEST_F (DetailPagesTest, DynamicsGraphFollowsATestTone)
{
    auto& graph = *findAll<tl::ui::DynamicsGraph> (page (0)).at (0);
    const auto reductionText = [&]
    {
        DrawnTextRecorder drawn (graph);
        for (const auto& t : drawn.texts())
            if (t.text.endsWith ("dB") && t.bounds.getY() < 30.0f)
                return t.text;
        return juce::String ("(none) ") + drawn.describe();
    };
    tick();
    EXPECT_EQ (reductionText(), "0.0 dB");
    const auto quiet = DrawnTextRecorder (graph).image();

    // The page is not showing: the timer feeds its graph all the same.
    ASSERT_FALSE (graph.isShowing());
    playAndTick (tl::test::sine (440.0f, 1.0f), 20);
    const float reduction = reductionText().upToFirstOccurrenceOf (" ", false, false).getFloatValue();
    EXPECT_GT (reduction, 3.0f) << reductionText();

    // The history hangs down from the panel's top as the reduction grows.
    const auto loud = DrawnTextRecorder (graph).image();
    int changed = 0;
    for (int y = 40; y < 200; ++y)
        changed += loud.getPixelAt (380, y) != quiet.getPixelAt (380, y) ? 1 : 0;
    EXPECT_GT (changed, 10);

    // The held input peak (0 dB) falls 1.2 dB a tick: still there after 49 silent ticks, gone after 50.
    const auto disc = [&] (float heldDb)
    {
        const float side = 186.24f;
        const auto s = processor.getSettings();
        const float x = 32.0f + side * std::clamp ((heldDb + 60.0f) / 60.0f, 0.0f, 1.0f);
        const float y = 16.0f + side - side * std::clamp ((tl::dynamicsCurve (s, heldDb) + 60.0f) / 60.0f, -0.05f, 1.05f);
        const auto c = DrawnTextRecorder (graph).image().getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
        return c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 220;
    };
    tick (49);
    EXPECT_TRUE (disc (-58.8f));
    tick();
    EXPECT_FALSE (disc (-60.0f));
    EXPECT_EQ (reductionText(), "0.0 dB");
}

TEST_F (DetailPagesTest, Gallery)
{
    const char* names[] = { "dynamics", "tone", "space", "finish" };
    for (int module = 0; module < 4; ++module)
    {
        view->selectTab (module + 1);
        tick (3);
        pump (80);
        EXPECT_TRUE (writeGallery (page (module), juce::String ("detail-") + names[module] + "-defaults", 1.0f).existsAsFile());
    }
    tl::test::setParameter (processor, "in_gain", 12.0f); // loud enough for the limiter to work
    for (const int module : { 1, 0, 2, 3 })
    {
        view->selectTab (module + 1);
        if (module == 1)
        {
            // The analyser runs on its own timer: let the message loop turn.
            for (int i = 0; i < 30; ++i)
            {
                tl::test::play (processor, tl::test::vocalLike (0.9f), 0.033);
                pump (33);
            }
        }
        else
        {
            // A whole history of hand-made ticks, which the view's own timer cannot interleave.
            playAndTick (tl::test::vocalLike (0.9f), tl::ui::ModuleGraph::historySize);
        }
        EXPECT_TRUE (writeGallery (page (module), juce::String ("detail-") + names[module] + "-loud", 1.0f).existsAsFile());
    }
}

} // namespace
