#include "update/UpdatePill.h"
#include "ui/look/Palette.h"
#include "ui/look/SharedDefaultLook.h"
#include "UiHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace tl;
using tl::test::ui::pixelAt;

update::Release releaseOf (const juce::String& version, bool critical)
{
    update::Release r;
    r.version = version;
    r.critical = critical;
    r.url = "https://updates.example.com/Tavorline-" + version + "-win.exe";
    return r;
}

class UpdatePillTest : public ::testing::Test
{
protected:
    void SetUp() override { pill.setBounds (0, 0, 102, 24); }

    // Runs the pulse's timer steps by hand until it stops, counting them.
    int stepsUntilStill()
    {
        int steps = 0;
        // The limit keeps a pulse that never ends from hanging the run: the count then comes back
        // as 1000 and the caller's comparison fails.
        while (pill.getPulsesLeft() > 0 && steps < 1000)
        {
            pill.timerCallback();
            ++steps;
        }
        return steps;
    }

    // Declared before the pill, so it is constructed first and destroyed last.
    ui::SharedDefaultLook look;
    ui::UpdatePill pill;
};

TEST_F (UpdatePillTest, StartsHiddenAndShowsTheRelease)
{
    EXPECT_FALSE (pill.isVisible());
    EXPECT_EQ (pill.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    pill.show (releaseOf ("0.2.0", false));
    EXPECT_TRUE (pill.isVisible());
    EXPECT_EQ (pill.getLabel(), "Update 0.2.0");
    EXPECT_EQ (pill.getTooltip(), "Tavorline 0.2.0 is available. Click for details.");
    EXPECT_EQ (pill.getColour(), ui::Palette::green);
    EXPECT_EQ (pixelAt (pill, { 13, 12 }), ui::Palette::green);

    // The pill is still visible here, so this checks that a second show() replaces text and colour
    // in place.
    pill.show (releaseOf ("0.3.0", true));
    EXPECT_EQ (pill.getLabel(), "Update 0.3.0");
    EXPECT_EQ (pill.getTooltip(), "Important update: Tavorline 0.3.0 is available. Click for details.");
    EXPECT_EQ (pill.getColour(), ui::Palette::amber);
    EXPECT_EQ (pixelAt (pill, { 13, 12 }), ui::Palette::amber);
}

// Three pulses of 45 steps when the pill appears; none when only its text changes.
TEST_F (UpdatePillTest, PulsesThreeTimesWhenItAppears)
{
    pill.show (releaseOf ("0.2.0", false));
    EXPECT_EQ (pill.getPulsesLeft(), 3);
    EXPECT_FLOAT_EQ (pill.getPulsePhase(), 0.0f);

    // Half-way through the first pulse the ring lies outside the dot.
    for (int i = 0; i < 22; ++i)
        pill.timerCallback();
    const auto ring = pixelAt (pill, { 13 + 7, 12 });
    EXPECT_GT (ring.getGreen(), 60) << ring.toDisplayString (true);

    // The 22 steps made above count too, so 113 must remain of the 135.
    EXPECT_EQ (22 + stepsUntilStill(), 3 * 45);
    EXPECT_EQ (pill.getPulsesLeft(), 0);

    pill.show (releaseOf ("0.2.1", false));
    EXPECT_EQ (pill.getPulsesLeft(), 0);
    EXPECT_EQ (pill.getLabel(), "Update 0.2.1");

    // Hiding it first makes the next show() an appearance again, so the pulses restart even though
    // the release is the same.
    pill.setVisible (false);
    pill.show (releaseOf ("0.2.1", false));
    EXPECT_EQ (pill.getPulsesLeft(), 3);
}

TEST_F (UpdatePillTest, Gallery)
{
    // At rest: the solid dot, the faint fill where the pulse's ring was, the outline along the top
    // and the label in the pill's colour mixed with the text colour; nothing of the other colour.
    const auto checkPicture = [this] (juce::Colour colour, juce::Colour other)
    {
        const float scale = 3.0f;
        const auto window = ui::Palette::window;
        tl::test::ui::Backdrop backdrop (pill, window); // over a known colour
        const auto image = tl::test::ui::snapshot (backdrop, scale);
        const auto at = [&] (float x, float y) { return pixelAt (image, juce::Point<float> (x, y).roundToInt(), scale); };
        using tl::test::ui::over;
        EXPECT_EQ (at (13.0f, 12.0f), colour);
        EXPECT_LE (tl::test::ui::colourDistance (at (20.0f, 12.0f), over (window, colour.withAlpha (0.11f))), 3) << at (20.0f, 12.0f).toDisplayString (true);
        EXPECT_LE (tl::test::ui::colourDistance (at (51.0f, 0.0f), over (window, colour.withAlpha (0.55f))), 6) << at (51.0f, 0.0f).toDisplayString (true);
        const juce::Rectangle<int> labelArea (22, 4, pill.getWidth() - 32, 16);
        EXPECT_TRUE (tl::test::ui::anyPixelNear (image, labelArea, colour.interpolatedWith (ui::Palette::text, 0.35f), 12, scale));
        EXPECT_FALSE (tl::test::ui::anyPixelNear (image, pill.getLocalBounds(), other, 40, scale));
    };

    pill.show (releaseOf ("0.2.0", false));
    stepsUntilStill();
    tl::test::ui::writeGallery (pill, "update-pill", 3.0f);
    checkPicture (ui::Palette::green, ui::Palette::amber);
    pill.show (releaseOf ("0.3.0", true));
    tl::test::ui::writeGallery (pill, "update-pill-critical", 3.0f);
    checkPicture (ui::Palette::amber, ui::Palette::green);
}

} // namespace
