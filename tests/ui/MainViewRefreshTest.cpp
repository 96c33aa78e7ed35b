// The refresh tick: status lines, readouts, and what it asks to repaint.

#include "EditorFixture.h"

namespace tl::test::ui
{
namespace
{

const juce::String dot = juce::String::fromUTF8 ("  \xc2\xb7  ");

// Each test starts with an open editor. It plays the engine by writing to the meter block, and the
// host by setting parameters, then calls tick() and reads what the cards and the view show.
class MainViewRefreshTest : public EditorTest
{
protected:
    void SetUp() override { openEditor(); }

    tl::MeterBlock& meters() { return processor.engine.meters; }

    // Takes the value in the parameter's own units. The host call expects 0 to 1, hence the
    // conversion, and it notifies listeners as a real host change would.
    void set (const char* id, float v) { param (id).setValueNotifyingHost (param (id).convertTo0to1 (v)); }

    juce::String status (int i) { return card (i).getStatusText(); }
};

TEST_F (MainViewRefreshTest, StatusLinesAtTheDefaults)
{
    // With no wet signal the level reads as dashes, while the reductions read as 0.0.
    tick();
    EXPECT_EQ (status (0), "GR 0.0 dB" + dot + "De-ess 0.0");
    EXPECT_EQ (status (1), "Natural curve");
    EXPECT_EQ (status (2), "Wet -- dB" + dot + "Duck 0.0");
    EXPECT_EQ (status (3), "Limiter 0.0 dB");
    EXPECT_FLOAT_EQ (card (1).getStatusLevel(), 0.35f);
    EXPECT_FLOAT_EQ (card (2).getStatusLevel(), 0.0f);
}

TEST_F (MainViewRefreshTest, LimiterReductionDecaysByATenthPerTick)
{
    // The reading is given once and then decays by itself: 6.0, 6.0 x 0.9 = 5.4, then 4.86, shown
    // as 4.9. The level is the reduction over 6 dB, so 4.86 gives 0.81.
    tl::MeterBlock::storeMax (meters().limiterGainReductionDb, 6.0f);
    const std::pair<const char*, float> expected[] = { { "Limiter 6.0 dB", 1.0f }, { "Limiter 5.4 dB", 0.9f }, { "Limiter 4.9 dB", 0.81f } };
    for (const auto& [text, level] : expected)
    {
        tick();
        EXPECT_EQ (status (3), text);
        EXPECT_NEAR (card (3).getStatusLevel(), level, 1e-5f);
    }

    // The decaying value is still above 4 dB here, yet the text must switch to "off" at once.
    set ("fin_lim_on", 0.0f);
    tick();
    EXPECT_EQ (status (3), "Limiter off");
}

TEST_F (MainViewRefreshTest, StatusLinesFollowSettingsAndMeters)
{
    // 4.26 is rounded to 4.3 for the text, but the level keeps the exact value over 10 dB, 0.426.
    tl::MeterBlock::storeMax (meters().compGainReductionDb, 4.26f);
    tl::MeterBlock::storeMax (meters().deEssGainReductionDb, 2.0f);
    tick();
    EXPECT_EQ (status (0), "GR 4.3 dB" + dot + "De-ess 2.0");
    EXPECT_NEAR (card (0).getStatusLevel(), 0.426f, 1e-5f);

    // At 0 the de-esser's half of the line goes away. The compressor's reading was used up by the
    // tick before, so unlike the limiter's it drops to 0.0 without a decay.
    set ("dyn_deess", 0.0f);
    tick();
    EXPECT_EQ (status (0), "GR 0.0 dB");

    // 0.4 is not zero, so the warmth replaces the curve's name although it rounds to 0 %. It has
    // to go back to 0 before the name can show again.
    set ("tone_warmth", 0.4f);
    tick();
    EXPECT_EQ (status (1), "Warmth 0 %");
    set ("tone_warmth", 0.0f);
    set ("tone_char", 4.0f);
    tick();
    EXPECT_EQ (status (1), "Radio curve");

    // Reverb silent, delay at -20 dB.
    meters().spaceDuckDb.store (2.5f);
    // A peak of 0.1 is 20 x log10 (0.1) = -20 dB. Each tick consumes it, so the second tick shows
    // dashes, while the duck value, a plain store, stays at 2.5.
    tl::MeterBlock::storeMax (meters().spaceWetPeak2, 0.1f);
    tick();
    EXPECT_EQ (status (2), "Wet -20 dB" + dot + "Duck 2.5");
    EXPECT_NEAR (card (2).getStatusLevel(), 0.75f, 1e-4f);
    tick();
    EXPECT_EQ (status (2), "Wet -- dB" + dot + "Duck 2.5");
}

TEST_F (MainViewRefreshTest, HeldOutputPeakStaysNinetyTicks)
{
    // 0.5 is -6.02 dB. The first tick captures it, the next 90 keep it, and the one after drops
    // straight to -100 with no gradual fall.
    tl::MeterBlock::storeMax (meters().outputPeak, 0.5f);
    tick();
    const float held = view->peakHoldDb;
    EXPECT_NEAR (held, -6.02f, 0.01f);
    tick (90);
    EXPECT_FLOAT_EQ (view->peakHoldDb, held);
    tick();
    EXPECT_FLOAT_EQ (view->peakHoldDb, -100.0f);
}

// The cards draw their Character name and their muted look from the parameters, so every
// way of changing those must repaint them.
TEST_F (MainViewRefreshTest, CharacterAndPowerChangesRepaintTheCardFromAnySource)
{
    auto& tone = card (1);
    // The log belongs to the component it watches, so it is not deleted here.
    auto* log = new RepaintLog (tone);
    const juce::Rectangle<int> nameArea (40, 206, 137, 22);

    // A tick before clearing gets pending repaints out of the way, so the log holds only what the
    // next action causes.
    tick();
    const int steps = undoStepCount();
    log->clear();
    click (buttonIn (tone, juce::String::fromUTF8 ("\xe2\x80\xba")));
    EXPECT_FLOAT_EQ (value ("tone_char"), 1.0f);
    EXPECT_TRUE (log->covers (nameArea)) << "step";

    // The change can be undone only once it has been recorded as a step, so the test waits for
    // that before calling undo.
    ASSERT_TRUE (waitForUndoSteps (steps + 1));
    tick();
    log->clear();
    processor.undoManager.undo();
    pump (20);
    EXPECT_FLOAT_EQ (value ("tone_char"), 0.0f);
    EXPECT_TRUE (log->covers (nameArea)) << "undo";

    log->clear();
    set ("tone_char", 3.0f); // the host
    pump (20);
    EXPECT_TRUE (log->covers (nameArea)) << "host";

    log->clear();
    click (buttonIn (tone, "Modern Pop")); // a chip
    EXPECT_FLOAT_EQ (value ("tone_char"), 1.0f);
    EXPECT_TRUE (log->covers (nameArea)) << "chip";

    log->clear();
    // Power changes the look of the whole card, so its full bounds must be repainted and not just
    // the name.
    set ("tone_on", 0.0f);
    pump (20);
    EXPECT_TRUE (log->covers (tone.getLocalBounds())) << "power off from the host";

    log->clear();
    click (*findAll<tl::ui::PowerButton> (tone).at (0));
    EXPECT_TRUE (processor.getSettings().tone_on);
    pump (20);
    EXPECT_TRUE (log->covers (tone.getLocalBounds())) << "power button";
}

TEST_F (MainViewRefreshTest, ATickWithNothingChangedRepaintsNothing)
{
    auto* log = new RepaintLog (*view);
    // 400 ticks also outlast the 90-tick peak hold, whose end would otherwise count as a change.
    tick (400); // the meters and the history settle on silence; readouts are fresh
    log->clear();
    tick (16);
    EXPECT_TRUE (log->areas.isEmpty()) << log->areas.getBounds().toString();

    // A moving meter repaints the meter, not the window.
    tl::MeterBlock::storeMax (meters().inputPeak, 0.5f);
    meters().inputRms.store (0.2f);
    tick();
    EXPECT_TRUE (log->touches (view->inputMeter.getBounds()));
    EXPECT_FALSE (log->touches (view->cards[1]->getBounds()));
    EXPECT_FALSE (log->touches (view->presetNameButton.getBounds()));
}

// Every card's status line changes on most ticks while audio plays: the repaint holds the line's
// dot and text and leaves the title row's buttons and the knob below undrawn.
TEST_F (MainViewRefreshTest, AStatusChangeRepaintsOnlyTheStatusLine)
{
    auto* log = new RepaintLog (*view);
    tick (400);
    auto& dynamics = card (0);
    const auto before = snapshot (*view);
    log->clear();
    tl::MeterBlock::storeMax (meters().compGainReductionDb, 6.0f);
    tick();
    ASSERT_EQ (status (0), "GR 6.0 dB" + dot + "De-ess 0.0");
    EXPECT_TRUE (log->touches (dynamics.getBounds()));
    for (auto* child : dynamics.getChildren())
        if (child->isVisible())
            EXPECT_FALSE (log->touches (view->getLocalArea (child, child->getLocalBounds()))) << child->getTitle() << " "
                                                                                               << child->getBounds().toString();

    // What changed on screen, the status text and its dot, lies inside what was repainted.
    const auto after = snapshot (*view);
    int changed = 0;
    for (int y = dynamics.getY(); y < dynamics.getBottom(); ++y)
        for (int x = dynamics.getX(); x < dynamics.getRight(); ++x)
            if (after.getPixelAt (x, y) != before.getPixelAt (x, y))
            {
                ++changed;
                EXPECT_TRUE (log->areas.containsPoint ({ x, y })) << x << ", " << y;
            }
    EXPECT_GT (changed, 0);
}

// A window paints only what a tick asked to repaint, over what it painted before: that must come
// out as a whole paint of the view would.
TEST_F (MainViewRefreshTest, RepaintingWhatATickAskedForMatchesAWholePaint)
{
    auto* log = new RepaintLog (*view);
    tick (40);
    const auto paintInto = [this] (juce::Image& image, float scale, const juce::RectangleList<int>* areas) {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (areas != nullptr)
            g.reduceClipRegion (*areas);
        if (! g.isClipEmpty())
            view->paintEntireComponent (g, true);
    };
    for (const float scale : { 1.0f, 1.25f, 1.5793f, 2.0f })
    {
        const int width = juce::roundToInt (1200.0f * scale), height = juce::roundToInt (760.0f * scale);
        juce::Image window (juce::Image::ARGB, width, height, true);
        paintInto (window, scale, nullptr);
        for (int step = 0; step < 6; ++step)
        {
            log->clear();
            tl::MeterBlock::storeMax (meters().compGainReductionDb, 2.0f + (float) step);
            tl::MeterBlock::storeMax (meters().outputPeak, 0.1f + 0.1f * (float) step);
            tick();
            paintInto (window, scale, &log->areas);
        }
        juce::Image whole (juce::Image::ARGB, width, height, true);
        paintInto (whole, scale, nullptr);
        int differing = 0, largest = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto distance = colourDistance (window.getPixelAt (x, y), whole.getPixelAt (x, y));
                differing += distance > 0 ? 1 : 0;
                largest = juce::jmax (largest, distance);
            }
        // At a scale off the pixel grid a few edge pixels of the history's plot (where it meets
        // the card, and the legend) come out rounded differently: within 2 of 255.
        const bool pixelAligned = juce::approximatelyEqual (scale * 4.0f, std::round (scale * 4.0f));
        if (pixelAligned)
            EXPECT_EQ (differing, 0) << "at " << scale;
        EXPECT_LE (largest, 2) << "at " << scale;
    }
}

TEST_F (MainViewRefreshTest, ReadoutsShowDashesUntilRealReadings)
{
    // Readouts are checked after eight ticks, where the status lines needed one, as they are not
    // refreshed on every tick.
    tick (8);
    EXPECT_EQ (view->readoutTexts[0], "-1.0 dBTP");
    EXPECT_EQ (view->readoutTexts[1], "--");
    EXPECT_EQ (view->readoutTexts[2], "--");
    EXPECT_TRUE (view->autoText.isEmpty());

    set ("in_autolevel", 1.0f);
    set ("fin_lim_on", 0.0f);
    meters().autoLevelGainDb.store (2.04f);
    meters().outputLufsShort.store (-14.26f);
    // The peak is stored once but must still be readable after eight ticks: 0.5 is -6.02 dB, shown
    // as -6.0.
    tl::MeterBlock::storeMax (meters().outputPeak, 0.5f);
    tick (8);
    EXPECT_EQ (view->autoText, "Auto +2.0");
    EXPECT_EQ (view->readoutTexts[0], "Off");
    EXPECT_EQ (view->readoutTexts[1], "-14.3");
    EXPECT_EQ (view->readoutTexts[2], "-6.0");

    // 0.04 rounds to zero and must then lose its plus sign; the negative value after it brings its
    // own minus.
    meters().autoLevelGainDb.store (0.04f);
    tick (8);
    EXPECT_EQ (view->autoText, "Auto 0.0");
    meters().autoLevelGainDb.store (-1.5f);
    tick (8);
    EXPECT_EQ (view->autoText, "Auto -1.5");
}

} // namespace
} // namespace tl::test::ui
