/*
 * Checks the pixels that TavorLook and the drawing helpers produce for buttons, sliders, combo
 * boxes, tooltips and the ellipsis. Most tests put a widget on a backdrop of the window colour,
 * bring it into a state, take a snapshot and compare single pixels with palette colours, within a
 * small distance. Translucent colours are first blended over what lies beneath them. A real window
 * is opened only where hover, press or focus matters. Most states are also written to the gallery
 * as pictures.
 */
#include "UiHarness.h"

#include "ui/look/Accent.h"
#include "ui/look/Drawing.h"
#include "ui/look/Palette.h"
#include "ui/look/TavorLook.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tl::ui;
using namespace tl::test::ui;

namespace
{
constexpr float galleryScale = 2.0f;

// A text button drawn by TavorLook over the window colour, in a real window.
struct ButtonFixture : public ::testing::Test
{
    ButtonFixture()
    {
        button.setLookAndFeel (&look);
        button.setButtonText ("ILLI");
        button.setSize (120, 32);
        setAccent (button, Palette::pink);
        backdrop = std::make_unique<Backdrop> (button, Palette::window);
    }
    // Runs before any member is destroyed, so the button lets go of the look while both exist. The
    // look is declared first and therefore also outlives the button.
    ~ButtonFixture() override { button.setLookAndFeel (nullptr); }

    TavorLook look;
    juce::TextButton button;
    std::unique_ptr<Backdrop> backdrop;
};

// One button state and the colours expected for it. Fill, outline and text may be translucent; the
// test blends them before it compares.
struct ButtonCase
{
    const char* name;
    bool on, hover, down, enabled;
    juce::Colour fill, outline, text;
};
} // namespace

TEST_F (ButtonFixture, FillOutlineAndTextFollowStateAndAccent)
{
    // Alpha 0x24 is 36 of 255, about 14 % pink over the window colour.
    const auto pinkFill = Palette::pink.withAlpha ((juce::uint8) 0x24);
    // The last case is switched on but disabled: fill and outline stay those of "on", and only the
    // text changes.
    const ButtonCase cases[] = {
        { "off", false, false, false, true, Palette::control, Palette::outline, Palette::textDim },
        { "off-hover", false, true, false, true, juce::Colour (0xff1c1f24), juce::Colour (0xff5b5f68), Palette::textDim },
        { "off-held", false, true, true, true, juce::Colour (0xff282b2f), juce::Colour (0xff5b5f68), Palette::textDim },
        { "on", true, false, false, true, pinkFill, Palette::pink.withAlpha ((juce::uint8) 0xe6), Palette::pink },
        { "on-hover", true, true, false, true, pinkFill.brighter (0.06f), Palette::pink.withAlpha ((juce::uint8) 0xe6), Palette::pink },
        { "disabled", true, false, false, false, pinkFill, Palette::pink.withAlpha ((juce::uint8) 0xe6),
          Palette::muted.withAlpha ((juce::uint8) 0x66) },
    };

    UiWindow window (*backdrop, galleryScale);
    // (129, 41.5), beyond the button's 120 x 32 px.
    const auto outside = juce::Point<float> (119.0f, 31.5f) + juce::Point<float> (10.0f, 10.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        button.setToggleState (c.on, juce::dontSendNotification);
        button.setEnabled (c.enabled);
        // All cases share one window, and the pointer stays where the last case left it. It is
        // therefore placed anew each time, also for the states without hover.
        window.move (c.hover ? juce::Point<float> (60.0f, 16.0f) : outside);
        if (c.down)
            window.mouseDown ({ 60.0f, 16.0f });
        EXPECT_EQ (button.isOver(), c.hover && c.enabled);
        EXPECT_EQ (button.isDown(), c.down);

        const auto image = snapshot (*backdrop, galleryScale);
        const auto fill = over (Palette::window, c.fill);
        // Left of the text and halfway down, so only the fill is seen here.
        EXPECT_LE (colourDistance (pixelAt (image, { 6, 16 }, galleryScale), fill), 2);
        // The top edge: the 1 px outline over half a pixel of fill.
        const auto top = image.getPixelAt (120, 1);
        // At scale 2, image pixel (120, 1) is the lower half of the button's top row at x = 60.
        // The edge covers it only in part, so the tolerance is 12 instead of 2.
        EXPECT_LE (colourDistance (top, over (over (Palette::window, c.fill.withMultipliedAlpha (0.5f)), c.outline)), 12)
            << top.toDisplayString (true);
        // Glyph positions depend on the font, so the area is searched for the text colour instead
        // of one fixed pixel being read. The upright strokes of "ILLI" make fully covered pixels
        // likely.
        EXPECT_TRUE (anyPixelNear (image, { 30, 6, 60, 20 }, over (fill, c.text), 6, galleryScale));

        writeGallery (*backdrop, juce::String ("button-") + c.name, galleryScale);
        // Without the release the button would still be held in the next case.
        if (c.down)
            window.mouseUp ({ 60.0f, 16.0f });
    }
}

TEST_F (ButtonFixture, ClickTogglesThroughTheWindowAndKeysReachTheFocus)
{
    UiWindow window (*backdrop, 1.5f);
    EXPECT_TRUE (window.hasKeyboardFocus());
    // Each click now flips the toggle state, so the state shows whether clicks were odd or even in
    // number: on after the first, off after the second.
    button.setClickingTogglesState (true);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    window.click ({ 60.0f, 16.0f });
    EXPECT_TRUE (button.getToggleState());
    window.click ({ 130.0f, 40.0f }); // outside the button
    EXPECT_EQ (clicks, 1);

    // Return on the focused button clicks it.
    button.setWantsKeyboardFocus (true);
    // The key press goes to the window, which passes it to the focused component, so the button
    // must have the focus first.
    button.grabKeyboardFocus();
    EXPECT_TRUE (button.hasKeyboardFocus (false));
    EXPECT_TRUE (window.keyPress (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (pumpUntil ([&] { return clicks == 2; })); // the key's click is posted
    EXPECT_FALSE (button.getToggleState());
}

namespace
{
struct SliderFixture : public ::testing::Test
{
    SliderFixture()
    {
        slider.setLookAndFeel (&look);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        backdrop = std::make_unique<Backdrop> (slider, Palette::window);
    }
    ~SliderFixture() override { slider.setLookAndFeel (nullptr); }

    // Also sets slider and backdrop back to 100 x 100. A test that wants another size must set it
    // after this call.
    void makeRotary (double min, double max, double value)
    {
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // 1.25 pi is 225 degrees and 2.75 pi is 495, a sweep of 270 degrees with its middle at the
        // top (360). A value of 50 in 0 to 100 lands at 225 + 135 = 360.
        slider.setRotaryParameters (1.25f * juce::MathConstants<float>::pi,
                                    2.75f * juce::MathConstants<float>::pi, true);
        slider.setRange (min, max);
        slider.setValue (value, juce::dontSendNotification);
        slider.setSize (100, 100);
        backdrop->setSize (100, 100);
    }

    // The colour on the value arc's radius at an angle in degrees (0 up, clockwise).
    juce::Colour onArc (const juce::Image& image, float degrees) const
    {
        const auto a = juce::degreesToRadians (degrees);
        // For the 100 px slider: the outer radius is (100 - 4) / 2 = 48, and the middle of the 7
        // px track lies 7 px further in, at 41. The 0.5 taken off below turns a position into the
        // index of the pixel around it.
        const float r = 48.0f - 7.0f;
        return pixelAt (image, { juce::roundToInt (50.0f + std::sin (a) * r - 0.5f),
                                 juce::roundToInt (50.0f - std::cos (a) * r - 0.5f) });
    }

    TavorLook look;
    juce::Slider slider;
    std::unique_ptr<Backdrop> backdrop;
};
} // namespace

TEST_F (SliderFixture, RotaryArcStartsAtTheStartForUnipolarAndInTheMiddleForBipolar)
{
    setAccent (slider, Palette::amber);

    makeRotary (0.0, 100.0, 50.0); // start 225 deg, value at 360 deg
    auto image = snapshot (*backdrop);
    // 270 degrees lies between the start at 225 and the value at 360, so it is lit. 60 degrees is
    // 420 on the same scale, past the value, and shows the bare track.
    EXPECT_LE (colourDistance (onArc (image, 270.0f), Palette::amber), 4);
    EXPECT_LE (colourDistance (onArc (image, 60.0f), Palette::grid), 4);
    writeGallery (*backdrop, "rotary-unipolar-half");

    // 50 in -100 to 100 is three quarters of the sweep: 225 + 202.5 = 427.5, or 67.5 degrees. The
    // arc runs there from the top, so 30 degrees is lit and 270 is not.
    makeRotary (-100.0, 100.0, 50.0); // origin at the top, value at 427.5 deg
    image = snapshot (*backdrop);
    EXPECT_LE (colourDistance (onArc (image, 30.0f), Palette::amber), 4);
    EXPECT_LE (colourDistance (onArc (image, 270.0f), Palette::grid), 4);
    writeGallery (*backdrop, "rotary-bipolar-half");

    // At 0 the value sits on the arc's origin in both ranges, so no accent may appear anywhere.
    // The wide distance of 40 also catches faint traces of it.
    for (const auto& [min, max] : { std::pair { -100.0, 100.0 }, std::pair { 0.0, 100.0 } })
    {
        makeRotary (min, max, 0.0);
        image = snapshot (*backdrop);
        EXPECT_FALSE (anyPixelNear (image, image.getBounds(), Palette::amber, 40)) << min;
        EXPECT_LE (colourDistance (onArc (image, 0.0f), Palette::grid), 4);
    }

    // The value is at 427.5 degrees, so 300 lies inside the arc. A disabled slider draws that arc
    // muted, without any accent.
    makeRotary (0.0, 100.0, 75.0);
    slider.setEnabled (false);
    image = snapshot (*backdrop);
    EXPECT_LE (colourDistance (onArc (image, 300.0f), Palette::muted), 4);
    EXPECT_FALSE (anyPixelNear (image, image.getBounds(), Palette::amber, 40));
    writeGallery (*backdrop, "rotary-disabled");
}

TEST_F (SliderFixture, RotaryGlowOnlyOnTheBigForm)
{
    // Radius 41 is big (7 px track, glow), radius 40 small (4 px track, no glow).
    for (const auto& [size, big] : { std::pair { 86, true }, std::pair { 84, false } })
    {
        // The value is at its maximum, so the arc also passes the point on the left that is
        // sampled below.
        makeRotary (0.0, 100.0, 100.0);
        slider.setSize (size, size);
        backdrop->setSize (size, size);
        const auto image = snapshot (*backdrop);
        const float c = (float) size * 0.5f, radius = ((float) size - 4.0f) * 0.5f;
        const float tw = big ? 7.0f : 4.0f;
        // Just outside the track on the left: glow (accent at 0x2e) on the big form only.
        const auto x = juce::roundToInt (c - (radius - tw) - tw * 0.5f - 2.0f - 0.5f);
        const auto glow = pixelAt (image, { x, juce::roundToInt (c - 0.5f) });
        // Compares two booleans, so a glow on the small form fails just like a missing one on the
        // big form.
        EXPECT_EQ (colourDistance (glow, Palette::window) > 6, big) << size << " " << glow.toDisplayString (true);
    }
}

TEST_F (SliderFixture, VerticalFillRunsFromZeroToTheThumb)
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setRange (-24.0, 24.0);
    slider.setSize (40, 200);
    backdrop->setSize (40, 200);
    setAccent (slider, Palette::violet);
    const int cx = 20;
    // Asks the slider itself for the row of a value, so the samples stay right if the look changes
    // the space kept free at the ends.
    const auto at = [&] (const juce::Image& image, double db) {
        return pixelAt (image, { cx, juce::roundToInt (slider.getPositionOfValue (db)) });
    };

    slider.setValue (6.0, juce::dontSendNotification);
    auto image = snapshot (*backdrop);
    // The fill covers 0 to 6 dB only: 2 is inside, -2 lies on the other side of zero and 12 above
    // the thumb.
    EXPECT_LE (colourDistance (at (image, 2.0), Palette::violet), 2);
    EXPECT_LE (colourDistance (at (image, -2.0), Palette::grid), 2);
    EXPECT_LE (colourDistance (at (image, 12.0), Palette::grid), 2);
    // The thumb: text colour around its accent bar.
    EXPECT_LE (colourDistance (pixelAt (image, { cx - 8, juce::roundToInt (slider.getPositionOfValue (6.0)) }),
                               Palette::text), 2);
    writeGallery (*backdrop, "fader-up");

    slider.setValue (-6.0, juce::dontSendNotification);
    image = snapshot (*backdrop);
    // Below zero the fill runs downwards from the middle, so the two colours swap places.
    EXPECT_LE (colourDistance (at (image, -2.0), Palette::violet), 2);
    EXPECT_LE (colourDistance (at (image, 2.0), Palette::grid), 2);
    writeGallery (*backdrop, "fader-down");

    slider.setValue (0.0, juce::dontSendNotification);
    image = snapshot (*backdrop);
    // At 0 the fill has no length, so the track is bare on both sides of the thumb.
    EXPECT_LE (colourDistance (at (image, 3.0), Palette::grid), 2);
    EXPECT_LE (colourDistance (at (image, -3.0), Palette::grid), 2);
    // The zero mark beside the track, at the thumb's centre row.
    const auto zeroRow = (int) (slider.getPositionOfValue (0.0));
    EXPECT_LE (colourDistance (pixelAt (image, { cx + 8, zeroRow }), Palette::text), 2);
}

TEST (EllipsisDots, ThreeDotsCentredInTheArea)
{
    struct Dots : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            g.fillAll (Palette::control);
            drawEllipsisDots (g, getLocalBounds().toFloat(), Palette::textDim, 4.0f);
        }
    } dots;
    dots.setSize (44, 32);
    const auto image = snapshot (dots, 2.0f);
    // Dots of 4 px, 8 px apart, centred at (22, 16).
    for (int x : { 14, 22, 30 })
        EXPECT_LE (colourDistance (pixelAt (image, { x, 16 }, 2.0f), Palette::textDim), 8) << x;
    // 18 and 26 lie midway between two dots, 8 and 36 lie 6 px outside the outer centres. They
    // would catch dots that are too large, too close or too many.
    for (int x : { 18, 26, 8, 36 })
        EXPECT_LE (colourDistance (pixelAt (image, { x, 16 }, 2.0f), Palette::control), 2) << x;
    writeGallery (dots, "ellipsis-dots");
}

TEST (ComboAndTooltip, ComboOutlineFollowsFocusAndTooltipIsBoxed)
{
    // Declared before the box, so it is destroyed after it. The box is also detached at the end of
    // its checks.
    TavorLook look;
    juce::ComboBox box;
    box.setLookAndFeel (&look);
    box.addItemList ({ "1/4", "1/8 dotted", "1/16" }, 1);
    box.setSelectedId (2, juce::dontSendNotification);
    box.setSize (140, 28);
    setAccent (box, Palette::violet);
    Backdrop backdrop (box, Palette::window);

    UiWindow window (backdrop, 2.0f);
    const juce::Point<int> topEdge (70, 0);
    // Takes a new snapshot on each call, so it shows the focus state of that moment.
    const auto edge = [&] { return pixelAt (snapshot (backdrop, 2.0f), topEdge, 2.0f); };
    // The box may have received the focus when the window opened. Giving it away first makes the
    // unfocused colour a real baseline.
    box.giveAwayKeyboardFocus();
    ASSERT_FALSE (box.hasKeyboardFocus (false));
    const auto unfocused = edge();
    box.grabKeyboardFocus();
    ASSERT_TRUE (box.hasKeyboardFocus (false));
    const auto focused = edge();
    EXPECT_GT (focused.getRed(), unfocused.getRed() + 40); // violet, not the grey outline
    EXPECT_TRUE (anyPixelNear (snapshot (backdrop, 2.0f), { 122, 12, 8, 5 }, Palette::muted, 6, 2.0f)); // arrow
    writeGallery (backdrop, "combo-focused");
    box.giveAwayKeyboardFocus();
    writeGallery (backdrop, "combo");
    box.setLookAndFeel (nullptr);

    // Starts fully transparent, so every colour found later was drawn by drawTooltip().
    juce::Image tip (juce::Image::ARGB, 240, 40, true);
    {
        // The context lives in its own block, so drawing has ended before the pixels are read.
        juce::Graphics g (tip);
        look.drawTooltip (g, "Input level after Gain. Aim for the green zone (-18 dBFS RMS)", 240, 40);
    }
    EXPECT_LE (colourDistance (tip.getPixelAt (4, 20), Palette::popup), 2);
    EXPECT_TRUE (anyPixelNear (tip, { 8, 4, 224, 32 }, Palette::text, 40));
    auto file = galleryFolder().getChildFile ("tooltip.png");
    galleryFolder().createDirectory();
    // FileOutputStream appends to an existing file. Without the deletion, a second run would add
    // its picture behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (tip, out));
}
