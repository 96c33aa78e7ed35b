#include "UiHarness.h"

#include "engine/TavorlineProcessor.h"
#include "ui/look/ChipGroup.h"
#include "ui/look/Knob.h"
#include "ui/look/Palette.h"
#include "ui/look/ParamToggle.h"
#include "ui/look/PowerButton.h"
#include "ui/look/TavorLook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace tl::ui;
using namespace tl::test::ui;

namespace
{
// Counts what the host sees of one processor: value changes and gestures, per parameter index.
struct HostRecorder : public juce::AudioProcessorListener
{
    // Repeats are added too, so the size is the number of changes sent and the last entry names
    // the parameter that changed last.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes.add (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestureBegins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestureEnds; }

    juce::Array<int> changes;
    // Nothing resets these within a test, so later checks compare running totals: a second click
    // on a selected chip must leave 1 at 1.
    int gestureBegins = 0, gestureEnds = 0;
};

struct ControlsFixture : public ::testing::Test
{
    ControlsFixture() { processor.addListener (&host); }
    ~ControlsFixture() override
    {
        backdrop.reset();
        // The recorder is declared after the processor and so destroyed before it; without this
        // line the processor would keep a pointer to a dead listener.
        processor.removeListener (&host);
    }

    // Puts a widget on a window-coloured backdrop drawn by TavorLook.
    Backdrop& show (juce::Component& widget, int width, int height)
    {
        widget.setSize (width, height);
        // This destroys the backdrop of an earlier call, so a reference returned by that call must
        // not be used afterwards.
        backdrop = std::make_unique<Backdrop> (widget, Palette::window);
        backdrop->setLookAndFeel (&look);
        return *backdrop;
    }

    float value (const char* id) { return processor.apvts.getParameter (id)->convertFrom0to1 (processor.apvts.getParameter (id)->getValue()); }
    juce::String text (const char* id) { return processor.apvts.getParameter (id)->getCurrentValueAsText(); }
    // Acts like host automation: it notifies the listeners but opens no gesture, so the gesture
    // counts stay those of the simulated user.
    void setValue (const char* id, float v)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // Declared before the backdrop, so that it outlives the component that draws with it.
    TavorLook look;
    TavorlineProcessor processor;
    HostRecorder host;
    std::unique_ptr<Backdrop> backdrop;
};
} // namespace

TEST_F (ControlsFixture, KnobLayoutsHaveTheirBounds)
{
    // Two 16 px labels leave 92 - 32 = 60 px, and the dial is a square of that side, centred at
    // (74 - 60) / 2 = 7.
    Knob compact (processor.apvts, "tone_low", Palette::amber, Knob::Style::compact, "Low", {});
    compact.setSize (74, 92);
    EXPECT_EQ (compact.getTitleLabel().getBounds(), juce::Rectangle<int> (0, 0, 74, 16));
    EXPECT_EQ (compact.getValueLabel().getBounds(), juce::Rectangle<int> (0, 76, 74, 16));
    EXPECT_EQ (compact.getSlider().getBounds(), juce::Rectangle<int> (7, 16, 60, 60));

    // The title takes 18 of the 138 px and the dial the 120 above it. The value sits in the middle
    // of the dial: (140 - 60) / 2 = 40 across, (120 - 26) / 2 = 47 down.
    Knob big (processor.apvts, "dyn_macro", Palette::accent, Knob::Style::big, {}, {});
    big.setSize (140, 138);
    EXPECT_EQ (big.getTitleLabel().getBounds(), juce::Rectangle<int> (0, 120, 140, 18));
    EXPECT_EQ (big.getSlider().getBounds(), juce::Rectangle<int> (10, 0, 120, 120));
    EXPECT_EQ (big.getValueLabel().getBounds(), juce::Rectangle<int> (40, 47, 60, 26));
    EXPECT_EQ (big.getTitleLabel().getText(), "Comp amount"); // the parameter's name stands in
    EXPECT_EQ (big.getSlider().getTooltip(), "Comp amount");

    Knob fader (processor.apvts, "in_gain", Palette::accent, Knob::Style::fader, "Gain", "Input gain");
    fader.setSize (40, 200);
    // 20 px stay free at each end of the track: 200 - 2 * 20 = 160.
    EXPECT_EQ (fader.getSlider().getBounds(), juce::Rectangle<int> (0, 20, 40, 160));
    EXPECT_EQ (fader.getSlider().getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (fader.getSlider().getTooltip(), "Input gain");

    // Degenerate sizes give empty, never negative, bounds.
    fader.setSize (10, 20);
    // Plain subtraction would give 20 - 40 = -20 here.
    EXPECT_GE (fader.getSlider().getHeight(), 0);
}

TEST_F (ControlsFixture, KnobDragShiftDragAndDoubleClickReset)
{
    Knob knob (processor.apvts, "tone_low", Palette::amber, Knob::Style::compact, "Low", {});
    UiWindow window (show (knob, 74, 92), 1.5f);
    const auto centre = window.centreOf (knob.getSlider());

    // 250 px for the whole 24 dB range: 50 px up is +4.8 dB, as one gesture.
    window.drag (centre, centre - juce::Point<float> (0.0f, 50.0f));
    EXPECT_NEAR (value ("tone_low"), 4.8f, 0.15f);
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    // The label may lag behind the parameter, so the check waits for it instead of reading it at
    // once.
    EXPECT_TRUE (pumpUntil ([&] { return knob.getValueLabel().getText() == text ("tone_low"); }));
    EXPECT_EQ (knob.getValueLabel().getText(), "+4.8 dB");

    // With Shift held at the start: 1200 px for the range, so the same move is +1 dB.
    setValue ("tone_low", 0.0f);
    // The value was put back to 0 first, so the result is this move alone; otherwise it would end
    // near 5.8.
    window.drag (centre, centre - juce::Point<float> (0.0f, 50.0f), juce::ModifierKeys::shiftModifier);
    EXPECT_NEAR (value ("tone_low"), 1.0f, 0.15f);

    // Shift only counts at the press: a plain drag afterwards is coarse again.
    setValue ("tone_low", 0.0f);
    // 24 dB / 250 px * 25 px = 2.4 dB, downwards this time. If the fine mode had stuck, the move
    // would give only -0.5 dB.
    window.drag (centre, centre + juce::Point<float> (0.0f, 25.0f));
    EXPECT_NEAR (value ("tone_low"), -2.4f, 0.15f);

    // The last drag left about -2.4 dB, so arriving at exactly 0 can only be the reset.
    window.doubleClick (centre);
    EXPECT_FLOAT_EQ (value ("tone_low"), 0.0f);
    EXPECT_EQ (host.changes.getLast(), processor.apvts.getParameter ("tone_low")->getParameterIndex());

    // The wheel moves it too.
    window.wheel (centre, 0.3f);
    // The reset left exactly 0, so a positive value must come from the wheel.
    EXPECT_GT (value ("tone_low"), 0.0f);
    writeGallery (*backdrop, "knob-compact");
}

TEST_F (ControlsFixture, AltClickAndClickOnTheValueOpenTheEditor)
{
    Knob knob (processor.apvts, "tone_low", Palette::amber, Knob::Style::compact, "Low", {});
    UiWindow window (show (knob, 74, 92), 2.0f);
    auto& label = knob.getValueLabel();

    window.click (window.centreOf (knob.getSlider()), juce::ModifierKeys::altModifier);
    EXPECT_TRUE (label.isBeingEdited());
    EXPECT_EQ (host.gestureBegins, 0); // no drag, no reset
    EXPECT_FLOAT_EQ (value ("tone_low"), 0.0f);
    writeGallery (*backdrop, "knob-compact-editing");
    window.keyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (label.isBeingEdited());

    window.click (window.centreOf (label));
    EXPECT_TRUE (label.isBeingEdited());

    // The title ignores the mouse.
    label.hideEditor (true);
    // The editor was closed just before, so an open one now could only come from this click.
    window.click (window.centreOf (knob.getTitleLabel()));
    EXPECT_FALSE (label.isBeingEdited());
}

TEST_F (ControlsFixture, TypedValueIsOneUndoStepWithTheParametersText)
{
    Knob knob (processor.apvts, "tone_low", Palette::amber, Knob::Style::compact, "Low", {});
    UiWindow window (show (knob, 74, 92), 1.0f);
    ASSERT_TRUE (window.hasKeyboardFocus());
    processor.undoManager.clearUndoHistory();

    window.click (window.centreOf (knob.getValueLabel()));
    ASSERT_TRUE (knob.getValueLabel().isBeingEdited());
    window.typeText ("-3");
    window.keyPress (juce::KeyPress (juce::KeyPress::returnKey));

    EXPECT_FALSE (knob.getValueLabel().isBeingEdited());
    EXPECT_EQ (text ("tone_low"), "-3.0 dB");
    EXPECT_EQ (knob.getValueLabel().getText(), "-3.0 dB");
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_EQ (host.gestureEnds, 1);
    EXPECT_EQ (host.changes.size(), 1);

    // The tree records the change on its own timer, which slows down while nothing changes (to
    // half a second): wait for it rather than for a fixed time.
    ASSERT_TRUE (pumpUntil ([this] { return processor.undoManager.getNumActionsInCurrentTransaction() > 0; }, 3000));
    processor.undoManager.beginNewTransaction();
    ASSERT_TRUE (processor.undoManager.canUndo());
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (value ("tone_low"), 0.0f);
    EXPECT_FALSE (processor.undoManager.canUndo());

    // Out-of-range text is clamped by the parameter, and the label shows what it took.
    window.click (window.centreOf (knob.getValueLabel()));
    ASSERT_TRUE (knob.getValueLabel().isBeingEdited());
    window.typeText ("4");
    // Automation while the user types neither closes the editor nor overwrites the typing.
    setValue ("tone_low", 5.0f);
    pump (50);
    EXPECT_TRUE (knob.getValueLabel().isBeingEdited());
    window.typeText ("0");
    window.keyPress (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (knob.getValueLabel().getText(), "+12.0 dB");

    // Whatever is typed, the parameter takes a finite value in its range and the label shows it.
    for (const char* typed : { "nan", "1e999", "-inf", "abc", " ", "--5" })
    {
        window.click (window.centreOf (knob.getValueLabel()));
        window.typeText (typed);
        window.keyPress (juce::KeyPress (juce::KeyPress::returnKey));
        const auto v = value ("tone_low");
        EXPECT_TRUE (std::isfinite (v) && v >= -12.0f && v <= 12.0f) << typed;
        EXPECT_EQ (knob.getValueLabel().getText(), text ("tone_low")) << typed;
    }

    // Escape leaves the value alone and shows its current text, even after a change meanwhile.
    window.click (window.centreOf (knob.getValueLabel()));
    window.typeText ("7");
    setValue ("tone_low", -1.0f);
    pump (50);
    window.keyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (knob.getValueLabel().isBeingEdited());
    EXPECT_EQ (knob.getValueLabel().getText(), "-1.0 dB");
}

TEST_F (ControlsFixture, ChipsLayOutAndSendOnlyRealChanges)
{
    auto* param = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("dyn_char"));
    ASSERT_NE (param, nullptr);
    // The 3 is the number of chips in a row, so five choices make rows of three and two.
    ChipGroup chips (*param, param->choices, Palette::accent, 3);
    UiWindow window (show (chips, 189, 50), 1.5f);

    ASSERT_EQ (chips.getNumChips(), 5);
    // With 6 px gaps, the first row has (189 - 12) / 3 = 59 px a chip and the second (189 - 6) / 2
    // = 91.5, cut to 91. The rows are 22 px high, so the second starts at 22 + 6 = 28.
    const juce::Rectangle<int> expected[] = { { 0, 0, 59, 22 }, { 65, 0, 59, 22 }, { 130, 0, 59, 22 },
                                              { 0, 28, 91, 22 }, { 97, 28, 91, 22 } };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (chips.getChip (i).getBounds(), expected[i]) << i;
    EXPECT_EQ (chips.getChip (2).getTooltip(), "Character: " + param->choices[2]);

    window.click (window.centreOf (chips.getChip (2)));
    EXPECT_EQ (param->getIndex(), 2);
    EXPECT_EQ (host.changes.size(), 1);
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_TRUE (pumpUntil ([&] { return chips.getSelected() == 2; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (chips.getChip (i).getToggleState(), i == 2) << i;

    // Clicking the selected chip again must send nothing: both totals below are still the 1 of the
    // first click.
    window.click (window.centreOf (chips.getChip (2)));
    pump (50);
    EXPECT_EQ (host.changes.size(), 1);
    EXPECT_EQ (host.gestureBegins, 1);
    EXPECT_TRUE (chips.getChip (2).getToggleState()); // a chip never toggles itself off

    // A change from the host moves the selection.
    *param = 4;
    // Setting the parameter directly bypasses the chips, so the selection can only move by
    // following the parameter.
    EXPECT_TRUE (pumpUntil ([&] { return chips.getSelected() == 4; }));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (chips.getChip (i).getToggleState(), i == 4) << i;
    writeGallery (*backdrop, "chips");
}

TEST_F (ControlsFixture, ToggleAndPowerButtonDriveTheirParameters)
{
    ParamToggle toggle (processor.apvts, "out_match", "Match", Palette::green, {});
    // No tooltip was given, so the parameter's own name is used rather than the short caption.
    EXPECT_EQ (toggle.getTooltip(), "Match level");
    UiWindow window (show (toggle, 80, 28), 1.5f);
    window.click ({ 40.0f, 14.0f });
    EXPECT_EQ (text ("out_match"), "On");
    EXPECT_TRUE (toggle.getToggleState());
    setValue ("out_match", 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return ! toggle.getToggleState(); }));

    // An unknown id: it toggles and draws, but changes no parameter.
    PowerButton orphan (processor.apvts, "no_such_id", Palette::pink);
    orphan.setSize (20, 20);
    // The click is delivered through the message loop, so the state is checked only after pumping.
    orphan.triggerClick();
    pump (20);
    EXPECT_TRUE (orphan.getToggleState());
    // With no parameter there is no name to show, and a general text takes its place.
    EXPECT_EQ (orphan.getTooltip(), "Turn this module on or off");
}

TEST_F (ControlsFixture, PowerButtonColours)
{
    // Turned off before the button is built, so that the first images show the off state.
    setValue ("spc_on", 0.0f); // on by default
    PowerButton power (processor.apvts, "spc_on", Palette::violet);
    constexpr float scale = 2.0f;
    UiWindow window (show (power, 40, 40), scale);
    // A strip 8 px wide at the middle of the top edge, where the ring crosses the 40 px widget. It
    // is searched for a close colour because the ring's edge pixels are blended.
    const juce::Rectangle<int> ringTop (16, 0, 8, 2);

    // Off, hovered: textDim ring.
    window.move ({ 20.0f, 20.0f });
    // Without a real hover the image would show the idle ring, so the test stops here if the move
    // did not register.
    ASSERT_TRUE (power.isOver());
    auto image = snapshot (*backdrop, scale);
    EXPECT_TRUE (anyPixelNear (image, ringTop, Palette::textDim, 8, scale));
    // This point lies left of the centre, inside the ring, and shows the fill.
    EXPECT_LE (colourDistance (pixelAt (image, { 8, 20 }, scale), Palette::control), 2);
    writeGallery (*backdrop, "power-off-hover", scale);

    // Outside the 40 px widget, which ends the hover.
    window.move ({ 60.0f, 60.0f });
    image = snapshot (*backdrop, scale);
    EXPECT_TRUE (anyPixelNear (image, ringTop, juce::Colour (0xff4d525b), 8, scale));
    // Ruling out the hover colour as well shows that the ring really changed back.
    EXPECT_FALSE (anyPixelNear (image, ringTop, Palette::textDim, 8, scale));
    writeGallery (*backdrop, "power-off", scale);

    window.click ({ 20.0f, 20.0f });
    EXPECT_EQ (text ("spc_on"), "On");
    // The click left the mouse over the button; moving it away keeps hover drawing out of the
    // picture.
    window.move ({ 60.0f, 60.0f });
    image = snapshot (*backdrop, scale);
    // The fill is translucent when on: alpha 0x29 is 41 of 255, about 16 % violet over the window
    // colour, so the expected pixel is the blend of both.
    EXPECT_LE (colourDistance (pixelAt (image, { 8, 20 }, scale),
                               over (Palette::window, Palette::violet.withAlpha ((juce::uint8) 0x29))), 2);
    EXPECT_TRUE (anyPixelNear (image, ringTop, Palette::violet, 8, scale));
    writeGallery (*backdrop, "power-on", scale);
}

// A point on a rotary knob's arc at a value, in the knob's pixels: the look centres the arc in the
// slider's bounds less 2 px all round, 7 px wide on a big knob and 4 px on a small one.
juce::Point<int> arcPoint (Knob& knob, double value)
{
    auto& slider = knob.getSlider();
    const auto bounds = slider.getBounds().toFloat().reduced (2.0f);
    const float radius = std::min (bounds.getWidth(), bounds.getHeight()) * 0.5f;
    const float r = radius - (radius > 40.0f ? 7.0f : 4.0f);
    const auto rotary = slider.getRotaryParameters();
    const float angle = rotary.startAngleRadians
                        + (float) slider.valueToProportionOfLength (value) * (rotary.endAngleRadians - rotary.startAngleRadians);
    return juce::Point<float> (bounds.getCentreX() + std::sin (angle) * r, bounds.getCentreY() - std::cos (angle) * r).roundToInt();
}

TEST_F (ControlsFixture, GalleryOfKnobsAndToggles)
{
    // Unipolar: the accent arc from the start of the range to the value, the grid track after it.
    Knob big (processor.apvts, "dyn_macro", Palette::accent, Knob::Style::big, "Amount", {});
    setValue ("dyn_macro", 62.0f);
    pump (30);
    writeGallery (show (big, 140, 138), "knob-big");
    auto image = snapshot (*backdrop);
    for (const double v : { 5.0, 31.0, 57.0 })
        EXPECT_LE (colourDistance (image.getPixelAt (arcPoint (big, v).x, arcPoint (big, v).y), Palette::accent), 6) << v;
    for (const double v : { 70.0, 95.0 })
        EXPECT_LE (colourDistance (image.getPixelAt (arcPoint (big, v).x, arcPoint (big, v).y), Palette::grid), 6) << v;

    // A fader fills from 0 dB to the value; the track runs on below the thumb.
    Knob fader (processor.apvts, "in_gain", Palette::accent, Knob::Style::fader, "Gain", {});
    setValue ("in_gain", -6.0f);
    pump (30);
    writeGallery (show (fader, 40, 200), "knob-fader");
    image = snapshot (*backdrop);
    {
        auto& slider = fader.getSlider();
        const int cx = slider.getBounds().getCentreX();
        const float zero = (float) slider.getY() + slider.getPositionOfValue (0.0);
        const float thumb = (float) slider.getY() + slider.getPositionOfValue (-6.0);
        ASSERT_GT (thumb - zero, 12.0f);
        EXPECT_LE (colourDistance (image.getPixelAt (cx, juce::roundToInt ((zero + thumb - 5.0f) / 2.0f) + 1), Palette::accent), 6);
        EXPECT_LE (colourDistance (image.getPixelAt (cx, juce::roundToInt (thumb) + 16), Palette::grid), 6);
        EXPECT_LE (colourDistance (image.getPixelAt (cx - 8, juce::roundToInt (thumb)), Palette::text), 6) << "the thumb";
    }

    // Bipolar: the arc grows from the top, here to the right only.
    Knob bipolar (processor.apvts, "tone_pres", Palette::amber, Knob::Style::compact, "Presence", {});
    setValue ("tone_pres", 4.5f);
    pump (30);
    writeGallery (show (bipolar, 74, 92), "knob-compact-bipolar");
    image = snapshot (*backdrop);
    EXPECT_LE (colourDistance (image.getPixelAt (arcPoint (bipolar, 2.0).x, arcPoint (bipolar, 2.0).y), Palette::amber), 10);
    EXPECT_LE (colourDistance (image.getPixelAt (arcPoint (bipolar, -2.0).x, arcPoint (bipolar, -2.0).y), Palette::grid), 10);
    EXPECT_LE (colourDistance (image.getPixelAt (arcPoint (bipolar, 9.0).x, arcPoint (bipolar, 9.0).y), Palette::grid), 10);

    // A toggle that is on: its accent, faint inside and strong on the outline; off: no accent.
    ParamToggle on (processor.apvts, "bypass", "Bypass", Palette::pink, {});
    setValue ("bypass", 1.0f);
    pump (30);
    writeGallery (show (on, 80, 28), "toggle-on");
    image = snapshot (*backdrop);
    EXPECT_LE (colourDistance (image.getPixelAt (5, 14), over (Palette::window, Palette::pink.withAlpha ((juce::uint8) 0x24))), 3);
    EXPECT_LE (colourDistance (image.getPixelAt (40, 0), over (Palette::window, Palette::pink.withAlpha ((juce::uint8) 0xe6))), 6);

    ParamToggle off (processor.apvts, "in_mono", "Mono", Palette::accent, {});
    writeGallery (show (off, 80, 28), "toggle-off");
    EXPECT_TRUE (galleryFolder().getChildFile ("toggle-off.png").existsAsFile());
    image = snapshot (*backdrop);
    EXPECT_LE (colourDistance (image.getPixelAt (5, 14), Palette::control), 3);
    EXPECT_FALSE (anyPixelNear (image, { 0, 0, 80, 28 }, Palette::accent, 40));
}
