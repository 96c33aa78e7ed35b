// The detail pages inside the editor: the main view's refresh timer feeds them, real audio
// goes through the processor.

#include "EditorFixture.h"
#include "support/DrawnText.h"
#include "support/TestAudio.h"

#include "engine/dsp/DynamicsCurve.h"
#include "engine/dsp/FinishTargets.h"
#include "engine/dsp/SpaceMapping.h"
#include "engine/dsp/ToneTargets.h"
#include "support/SettingsHelpers.h"
#include "ui/DynamicsGraph.h"
#include "ui/FinishGraph.h"
#include "ui/SpaceGraph.h"
#include "ui/ToneAnalyzer.h"
#include "ui/look/Palette.h"
#include "ui/look/Knob.h"
#include "ui/look/ParamToggle.h"

#include <algorithm>
#include <cmath>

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

// What each page's picture must show, at positions taken from the engine's functions and the
// graphs' layout: the transfer curve on the Dynamics plot, the Tone dots at their targets, the
// delay taps at multiples of the delay time, the width wedge and the dashed ceiling on Finish.
void checkDetailPicture (tl::ui::DetailPanel& page, int module, const tl::Settings& s, const juce::String& what)
{
    namespace Palette = tl::ui::Palette;
    SCOPED_TRACE (what);
    const auto image = snapshot (page);
    const auto pixel = [&] (juce::Component& child, juce::Point<float> p) {
        const auto q = page.getLocalPoint (&child, p).roundToInt();
        return image.getPixelAt (q.x, q.y);
    };
    const auto near = [] (juce::Colour c, juce::Colour expected, int tolerance) { return colourDistance (c, expected) <= tolerance; };
    // Strokes are anti-aliased and smoothed: the colour within 2 px of where the line must pass.
    const auto passesNear = [&] (juce::Component& child, juce::Point<float> p, juce::Colour colour, int tolerance) {
        const auto q = page.getLocalPoint (&child, p).roundToInt();
        return anyPixelNear (image, juce::Rectangle<int> (q.x - 2, q.y - 2, 5, 5), colour, tolerance);
    };

    if (module == 0)
    {
        auto& graph = *findAll<tl::ui::DynamicsGraph> (page).at (0);
        const float side = std::min (((float) graph.getWidth() - 28.0f) * 0.48f, (float) graph.getHeight() - 24.0f - 16.0f);
        for (const float in : { -50.0f, -35.0f, -20.0f })
        {
            const float x = 32.0f + side * (in + 60.0f) / 60.0f;
            const float y = 16.0f + side - side * std::clamp ((tl::dynamicsCurve (s, in) + 60.0f) / 60.0f, -0.05f, 1.05f);
            EXPECT_TRUE (passesNear (graph, { x, y }, Palette::accent, 30)) << "curve at " << in << " dB";
        }
    }
    else if (module == 1)
    {
        auto& analyser = *findAll<tl::ui::ToneAnalyzer> (page).at (0);
        const juce::Rectangle<float> plot (9.0f, 9.0f, (float) analyser.getWidth() - 44.0f, (float) analyser.getHeight() - 30.0f);
        const auto at = [&] (float hz, float db) {
            return juce::Point<float> (plot.getX() + plot.getWidth() * std::log (hz / 20.0f) / std::log (1000.0f),
                                       plot.getCentreY() - db / 18.0f * plot.getHeight() / 2.0f);
        };
        const auto t = tl::mapToneTargets (s);
        const std::pair<juce::Point<float>, juce::Colour> dots[] = {
            { at (120.0f, t.low / 2.0f), Palette::blue }, { at (t.midFreq, t.mid), Palette::violet },
            { at (4000.0f, t.presence), Palette::pink }, { at (12000.0f, t.air / 2.0f), Palette::accent } };
        for (const auto& [p, colour] : dots)
            EXPECT_TRUE (near (pixel (analyser, p), colour, 30)) << "dot at " << p.toString() << ": " << pixel (analyser, p).toDisplayString (true);
    }
    else if (module == 2)
    {
        auto& graph = *findAll<tl::ui::SpaceGraph> (page).at (0);
        // The time axis from its own labels; the level axis from the layout.
        DrawnTextRecorder drawn (graph);
        const auto* half = drawn.find ("0.50 s");
        const auto* one = drawn.find ("1.00 s");
        ASSERT_TRUE (half != nullptr && one != nullptr) << drawn.describe();
        const auto xOf = [&] (float seconds) {
            return half->bounds.getCentreX() + (seconds - 0.5f) * (one->bounds.getCentreX() - half->bounds.getCentreX()) / 0.5f;
        };
        const float innerH = (float) graph.getHeight() - 24.0f;
        const float plotY = 12.0f + 30.0f + 4.0f, plotH = innerH - 30.0f - 4.0f - 14.0f;
        const auto yOf = [&] (float db) { return plotY + plotH - plotH * std::clamp ((db + 60.0f) / 60.0f, 0.0f, 1.0f); };
        const auto& row = tl::spaceCharacterRow (s.spc_char);
        const float tapDb = tl::ui::levelToDb (s.spc_dly_mix / 100.0f * s.spc_macro / 50.0f * row.delayLevel) + 6.0f;
        const float delay = (float) tl::resolveDelayTime (s, 120.0);
        for (int n = 1; n <= 2; ++n)
        {
            const juce::Point<float> tap (xOf ((float) n * delay), yOf (tapDb + (float) (n - 1) * tl::ui::levelToDb (s.spc_dly_fb / 100.0f)));
            const auto c = pixel (graph, tap);
            EXPECT_TRUE (c.getBrightness() > 0.55f && c.getBlue() > c.getGreen()) << "tap " << n << " at " << tap.toString() << ": " << c.toDisplayString (true);
            EXPECT_LT (pixel (graph, tap + juce::Point<float> (0.0f, -8.0f)).getBrightness(), 0.3f) << "above tap " << n;
        }
    }
    else
    {
        auto& graph = *findAll<tl::ui::FinishGraph> (page).at (0);
        const float innerW = (float) graph.getWidth() - 28.0f, innerH = (float) graph.getHeight() - 24.0f;
        const float L = std::min (innerW, std::min (innerH * 1.6f, innerW * 0.42f));
        const float R = std::min (innerH - 16.0f - 14.0f, 0.48f * L);
        const juce::Point<float> centre (14.0f + L / 2.0f, 12.0f + innerH - 6.0f);
        const float half = juce::degreesToRadians (tl::mapFinishTargets (s).width * 0.45f);
        for (const float side : { -1.0f, 1.0f })
        {
            const auto edge = centre + juce::Point<float> (side * std::sin (half), -std::cos (half)) * (0.45f * R);
            EXPECT_TRUE (passesNear (graph, edge, Palette::pink, 30)) << "wedge edge at " << edge.toString();
        }

        // The ceiling: a dashed pink line across the limiter plot.
        const float N0 = 14.0f + L + std::min (innerW - L, 18.0f), M = innerW - (N0 - 14.0f);
        const float plotY = 12.0f + 16.0f + 4.0f, plotH = innerH - 16.0f - 4.0f;
        const float ceilingY = plotY + plotH - plotH * (s.fin_lim_ceil + 48.0f) / 50.0f;
        int dashes = 0;
        bool inDash = false;
        for (float x = N0 + 1.0f; x < N0 + M - 100.0f; x += 1.0f) // left of the "CEILING" label
        {
            bool pink = false;
            for (const float dy : { -1.0f, 0.0f, 1.0f })
                pink = pink || near (pixel (graph, { x, ceilingY + dy }), Palette::pink, 70);
            dashes += pink && ! inDash ? 1 : 0;
            inDash = pink;
        }
        EXPECT_GT (dashes, (int) ((M - 100.0f) / 8.0f) - 3) << "dashes of 4 and gaps of 4 at y " << ceilingY;
    }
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
        checkDetailPicture (page (module), module, processor.getSettings(), juce::String (names[module]) + " at the defaults");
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
        checkDetailPicture (page (module), module, processor.getSettings(), juce::String (names[module]) + " with audio");
    }
}

} // namespace
