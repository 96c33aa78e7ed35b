// The four detail pages at the main view's content size, in real windows, driven by real mouse
// input through the window peer.

#include "EditorFixture.h"
#include "UiHarness.h"
#include "support/DrawnText.h"

#include "engine/TavorlineProcessor.h"
#include "support/SettingsHelpers.h"
#include "ui/DetailPanel.h"
#include "ui/FinishGraph.h"
#include "ui/DynamicsGraph.h"
#include "ui/SpaceGraph.h"
#include "ui/ToneAnalyzer.h"
#include "ui/look/Knob.h"
#include "ui/look/ParamToggle.h"
#include "ui/look/TavorLook.h"

#include <gtest/gtest.h>

namespace
{
using namespace tl::test::ui;
using tl::test::DrawnTextRecorder;

// One detail page with everything it needs. Members are destroyed in reverse order, so the panel
// goes before the look and the processor it uses. Keep that order when adding a member.
struct PageFixture
{
    explicit PageFixture (int type)
    {
        // The look is set before the size, so the first layout already runs with it. 1168 x 252 is
        // the size that all expected rectangles below refer to.
        panel = std::make_unique<tl::ui::DetailPanel> (processor, type);
        panel->setLookAndFeel (&look);
        panel->setSize (1168, 252);
    }

    ~PageFixture()
    {
        // The window holds a reference to the panel, so it goes first. The look is then detached
        // while both it and the panel still exist.
        window.reset();
        panel->setLookAndFeel (nullptr);
    }

    // Only tests that ask isShowing() or send mouse input need the window. Tests of layout and
    // drawing run without one.
    void show() { window = std::make_unique<UiWindow> (*panel); }

    // What the main view's timer hands every page on a tick.
    void tick() { panel->update (processor.getSettings(), tl::ui::MeterFrame()); }

    // The nth child of a type, in the order the page made them.
    template <typename T>
    T& nth (size_t index)
    {
        // The search includes hidden children, so an index stays the same whichever of the Rate
        // box and Time knob is showing. EXPECT_LT only records an index past the end; at() then
        // throws and ends the test instead of reading outside the vector.
        auto all = findAll<T> (*panel);
        EXPECT_LT (index, all.size());
        return *all.at (index);
    }

    juce::Rectangle<int> boundsInPanel (juce::Component& c) { return panel->getLocalArea (c.getParentComponent(), c.getBounds()); }

    TavorlineProcessor processor;
    tl::ui::TavorLook look;
    std::unique_ptr<tl::ui::DetailPanel> panel;
    std::unique_ptr<UiWindow> window;
};

juce::Rectangle<int> rect (int x, int y, int w, int h) { return { x, y, w, h }; }

//==============================================================================
TEST (DetailPanel, GroupsAndCellsAtTheContentSize)
{
    // groupX is the left edge of the group in panel pixels. The text is expected 14 px further in,
    // so COMPRESSOR at 184 should be drawn from about 198.
    struct Heading { const char* text; int groupX; };
    struct Page { int type; std::vector<Heading> headings; };
    const Page pages[] = {
        { 0, { { "GATE", 0 }, { "COMPRESSOR", 184 }, { "DE-ESSER", 368 }, { "OUTPUT", 642 } } },
        { 1, { { "COLOUR", 960 }, { "OUTPUT", 1070 } } },
        { 2, { { "REVERB", 0 }, { "DELAY", 292 }, { "SHARED", 680 } } },
        { 3, { { "POLISH", 0 }, { "LIMITER (RUNS LAST)", 258 }, { "OUTPUT", 458 } } },
    };
    for (const auto& page : pages)
    {
        PageFixture f (page.type);
        DrawnTextRecorder drawn (*f.panel);
        for (const auto& h : page.headings)
        {
            const auto* t = drawn.find (h.text);
            // ASSERT, because the pointer is dereferenced next. The message lists what was drawn,
            // which shows at once whether a heading was renamed or is missing.
            ASSERT_NE (t, nullptr) << "page " << page.type << ": " << h.text << " in " << drawn.describe();
            EXPECT_NEAR (t->bounds.getX(), h.groupX + 14.0f, 1.5f) << h.text;
            EXPECT_LT (t->bounds.getBottom(), 30.0f) << h.text;
        }
        // A card behind each headed group: its outline at the group's left edge, none in the gaps.
        for (const auto& h : page.headings)
            EXPECT_NE (drawn.image().getPixelAt (h.groupX, 126).getARGB(), 0u) << h.text;
        // The recorder's image starts transparent and the page paints nothing between its cards,
        // so a gap pixel must be exactly 0. Row 126 is half of the 252 px height, well below the
        // headings.
        if (page.type == 0)
            EXPECT_EQ (drawn.image().getPixelAt (178, 126).getARGB(), 0u) << "the gap between GATE and COMPRESSOR";
    }

    PageFixture dynamics (0);
    // The first cell of a headed group starts 12 px inside it: x is 0 + 12 here, 960 + 12 = 972
    // for COLOUR and 258 + 12 = 270 for the limiter.
    EXPECT_EQ (dynamics.nth<tl::ui::Knob> (0).getBounds(), rect (12, 91, 74, 92));
    auto& autoFocus = dynamics.nth<tl::ui::ParamToggle> (0);
    // A toggle lies in a cell of its own, so its bounds are relative to that cell and the cell's
    // are relative to the page. A 30 px toggle centred in 92 px starts at (92 - 30) / 2 = 31.
    EXPECT_EQ (autoFocus.getParentComponent()->getBounds(), rect (528, 91, 90, 92));
    EXPECT_EQ (autoFocus.getBounds(), rect (0, 31, 90, 30));
    // The graph ends at the page's right edge: 752 + 416 = 1168. The same holds on the space page
    // (908 + 260) and the finish page (568 + 600).
    EXPECT_EQ (dynamics.nth<tl::ui::DynamicsGraph> (0).getBounds(), rect (752, 0, 416, 252));

    PageFixture tone (1);
    EXPECT_EQ (tone.nth<tl::ui::ToneAnalyzer> (0).getBounds(), rect (0, 0, 948, 252));
    EXPECT_EQ (tone.nth<tl::ui::Knob> (0).getBounds(), rect (972, 91, 74, 92));
    EXPECT_EQ (tone.nth<tl::ui::Knob> (1).getBounds(), rect (1082, 91, 74, 92));

    PageFixture space (2);
    auto& box = space.nth<juce::ComboBox> (0);
    EXPECT_EQ (box.getParentComponent()->getBounds(), rect (368, 91, 76, 92));
    EXPECT_EQ (box.getBounds(), rect (2, 31, 72, 30));
    EXPECT_EQ (space.nth<tl::ui::ParamToggle> (0).getButtonText(), "Sync");
    // Two toggles share this cell: 12 px, Sync, an 8 px gap, Ping-pong from 50 to 80, and 12 px
    // again make up the 92.
    EXPECT_EQ (space.nth<tl::ui::ParamToggle> (0).getBounds(), rect (0, 12, 84, 30));
    EXPECT_EQ (space.nth<tl::ui::ParamToggle> (1).getButtonText(), "Ping-pong");
    EXPECT_EQ (space.nth<tl::ui::ParamToggle> (1).getBounds(), rect (0, 50, 84, 30));
    EXPECT_EQ (space.nth<tl::ui::ParamToggle> (0).getParentComponent()->getBounds(), rect (572, 91, 84, 92));
    EXPECT_EQ (space.nth<tl::ui::Knob> (0).getBounds(), rect (12, 91, 64, 92));
    EXPECT_EQ (space.nth<tl::ui::SpaceGraph> (0).getBounds(), rect (908, 0, 260, 252));

    PageFixture finish (3);
    EXPECT_EQ (finish.nth<tl::ui::FinishGraph> (0).getBounds(), rect (568, 0, 600, 252));
    EXPECT_EQ (finish.nth<tl::ui::ParamToggle> (0).getParentComponent()->getBounds(), rect (270, 91, 90, 92));
}

TEST (DetailPanel, ShortPageGivesHeadedGroupsNoBand)
{
    PageFixture f (0);
    f.panel->setSize (1168, 40);
    // With 40 px of height nothing is left below the heading. The knob keeps its x and width, but
    // its height must stop at 0 and not turn negative. The graph has no heading and takes the full
    // 40.
    EXPECT_EQ (f.nth<tl::ui::Knob> (0).getBounds(), rect (12, 34, 74, 0));
    EXPECT_EQ (f.nth<tl::ui::DynamicsGraph> (0).getBounds(), rect (752, 0, 416, 40));
}

TEST (DetailPanel, TitlesAndTooltips)
{
    PageFixture dynamics (0);
    auto& threshold = dynamics.nth<tl::ui::Knob> (0);
    EXPECT_EQ (threshold.getTitleLabel().getText(), "Threshold");
    EXPECT_EQ (threshold.getSlider().getTooltip(), "Below this level the gate turns the signal down (-80 dB = off)");
    auto& amount = dynamics.nth<tl::ui::Knob> (2);
    EXPECT_EQ (amount.getTitleLabel().getText(), "Amount");
    EXPECT_EQ (amount.getSlider().getTooltip(),
               dynamics.processor.apvts.getParameter ("dyn_macro")->getName (64)); // "—": the parameter's name
    EXPECT_EQ (dynamics.nth<tl::ui::ParamToggle> (0).getTooltip(), "Follow the strongest sibilance over the last 2 s");

    PageFixture space (2);
    EXPECT_EQ (space.nth<juce::ComboBox> (0).getTooltip(), "Delay time as a note value (Sync on)");
    EXPECT_EQ (space.nth<tl::ui::ParamToggle> (0).getTooltip(), "Delay time follows the host tempo");
    // Like Amount above, this control has no help text of its own, so the parameter's name is
    // expected.
    EXPECT_EQ (space.nth<tl::ui::ParamToggle> (1).getTooltip(), space.processor.apvts.getParameter ("spc_dly_pp")->getName (64));
}

TEST (DetailPanel, RateCellFollowsSync)
{
    PageFixture f (2);
    // isShowing() is true only for a component inside a visible window, so the page must be shown
    // before any of the checks below.
    f.show();
    auto& box = f.nth<juce::ComboBox> (0);
    auto& time = f.nth<tl::ui::Knob> (5);
    // The Time knob is hidden at this point. Checking its title proves that index 5 is the
    // intended knob before the test relies on its visibility.
    ASSERT_EQ (time.getTitleLabel().getText(), "Time");

    // Before the first tick and with Sync on (the default): "Rate" and the note value.
    EXPECT_TRUE (box.isShowing());
    EXPECT_EQ (box.getText(), "1/8D");
    EXPECT_FALSE (time.isShowing());
    EXPECT_TRUE (visibleTexts (*f.panel).contains ("Rate"));

    auto& sync = f.nth<tl::ui::ParamToggle> (0);
    f.window->click (f.window->centreOf (sync));
    // The click needs the message loop to run before the parameter is read.
    pump (30);
    EXPECT_EQ (tl::test::parameterValue (f.processor, "spc_dly_sync"), 0.0f);
    EXPECT_TRUE (box.isShowing()) << "the page changes on the next tick only";
    f.tick();
    EXPECT_FALSE (box.isShowing());
    EXPECT_TRUE (time.isShowing());
    const auto texts = visibleTexts (*f.panel);
    EXPECT_FALSE (texts.contains ("Rate"));
    EXPECT_TRUE (texts.contains ("Time"));
    // The title alone would not prove that the knob's readout is visible too, so its value text is
    // checked as well.
    EXPECT_TRUE (texts.contains ("375 ms")) << texts.joinIntoString (" | ");

    // The way back is tested as well: Sync on again must bring back the box and hide the knob
    // after one tick.
    f.window->click (f.window->centreOf (sync));
    pump (30);
    f.tick();
    EXPECT_TRUE (box.isShowing());
    EXPECT_FALSE (time.isShowing());
}

//==============================================================================
// Every control on every page moves its own parameter and nothing else.
enum class Kind { knob, toggle, rateBox };
// One row of the table below: where a control is found and which parameter it must move. Knobs,
// toggles and boxes are counted separately, so a page can have a knob 0 and a toggle 0.
struct Control
{
    int page;
    Kind kind;
    size_t index; // among the page's controls of that kind, in page order
    const char* id;
};

// Rows follow the order in which the page makes its controls. A control inserted on a page shifts
// the index of the later ones of its kind, and those rows must be changed with it.
const Control everyControl[] = {
    { 0, Kind::knob, 0, "dyn_gate_thr" }, { 0, Kind::knob, 1, "dyn_gate_range" }, { 0, Kind::knob, 2, "dyn_macro" },
    { 0, Kind::knob, 3, "dyn_color" }, { 0, Kind::knob, 4, "dyn_deess" }, { 0, Kind::knob, 5, "dyn_deess_freq" },
    { 0, Kind::toggle, 0, "dyn_deess_auto" }, { 0, Kind::knob, 6, "dyn_trim" },
    { 1, Kind::knob, 0, "tone_warmth" }, { 1, Kind::knob, 1, "tone_trim" },
    { 2, Kind::knob, 0, "spc_rvb_mix" }, { 2, Kind::knob, 1, "spc_rvb_time" }, { 2, Kind::knob, 2, "spc_rvb_pre" },
    { 2, Kind::knob, 3, "spc_rvb_duck" }, { 2, Kind::knob, 4, "spc_dly_mix" }, { 2, Kind::rateBox, 0, "spc_dly_rate" },
    { 2, Kind::knob, 5, "spc_dly_ms" }, { 2, Kind::knob, 6, "spc_dly_fb" }, { 2, Kind::knob, 7, "spc_dly_duck" },
    { 2, Kind::toggle, 0, "spc_dly_sync" }, { 2, Kind::toggle, 1, "spc_dly_pp" }, { 2, Kind::knob, 8, "spc_tone" },
    { 2, Kind::knob, 9, "spc_width" }, { 2, Kind::knob, 10, "spc_trim" },
    { 3, Kind::knob, 0, "fin_double" }, { 3, Kind::knob, 1, "fin_excite" }, { 3, Kind::knob, 2, "fin_width" },
    { 3, Kind::toggle, 0, "fin_lim_on" }, { 3, Kind::knob, 3, "fin_lim_ceil" }, { 3, Kind::knob, 4, "fin_trim" },
};

TEST (DetailPanel, EveryControlMovesItsOwnParameterOnly)
{
    for (int page = 0; page < 4; ++page)
    {
        // One processor and window serve all controls of a page. Parameters are not reset between
        // controls, so each one is compared with a snapshot taken just before it is moved.
        PageFixture f (page);
        f.show();
        pump (30);
        for (const auto& control : everyControl)
        {
            if (control.page != page)
                continue;
            SCOPED_TRACE (control.id);
            const bool timeKnob = juce::String (control.id) == "spc_dly_ms";
            if (timeKnob)
            {
                // This happens before the snapshot below, so that the Sync change is not counted
                // as a second moved parameter. Without the tick the knob would still be hidden.
                tl::test::setParameter (f.processor, "spc_dly_sync", 0.0f); // the time knob shows with Sync off
                f.tick();
            }
            const auto before = f.processor.getSettings();
            auto* param = f.processor.apvts.getParameter (control.id);
            ASSERT_NE (param, nullptr);

            if (control.kind == Kind::knob)
            {
                auto& slider = f.nth<tl::ui::Knob> (control.index).getSlider();
                ASSERT_TRUE (slider.isShowing());
                // The window takes positions in the panel's coordinates, so the slider's own
                // centre is converted first.
                const auto centre = f.panel->getLocalPoint (&slider, slider.getLocalBounds().getCentre().toFloat());
                // y grows downwards, so -40 drags up. A parameter already at 1.0 could not rise
                // any further and would leave no difference to find; it is dragged down instead.
                const float dy = param->getValue() > 0.5f ? 40.0f : -40.0f; // away from the nearer end
                f.window->drag (centre, centre.translated (0.0f, dy));
            }
            else if (control.kind == Kind::toggle)
            {
                f.window->click (f.window->centreOf (f.nth<tl::ui::ParamToggle> (control.index)));
            }
            else
            {
                // The note-value menu: opened with a click, the entry picked with the keyboard.
                auto& box = f.nth<juce::ComboBox> (control.index);
                ASSERT_TRUE (chooseMenuItem ([&] { f.window->click (f.window->centreOf (box)); }, 2));
            }
            pump (60);

            const auto moved = tl::test::differences (f.processor.getSettings(), before);
            // ASSERT, because begin() of an empty result must not be dereferenced. A second entry
            // would mean that the control also moved a parameter that is not its own.
            ASSERT_EQ (moved.size(), 1u);
            EXPECT_EQ (moved.begin()->first, control.id);

            if (timeKnob)
            {
                // Sync goes back on only after the comparison, so the controls that follow start
                // from the usual state of the page.
                tl::test::setParameter (f.processor, "spc_dly_sync", 1.0f);
                f.tick();
            }
        }
    }
}

} // namespace
