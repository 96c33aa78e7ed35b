// Where the main view puts everything, and what it shows when it opens.

#include "EditorFixture.h"

namespace tl::test::ui
{
namespace
{

using R = juce::Rectangle<int>;

// Adds no set-up of its own, so each test opens the editor itself.
class MainViewLayoutTest : public EditorTest
{
};

TEST_F (MainViewLayoutTest, HeaderStripsCardsTabsAndContentSitAtTheirDesignBounds)
{
    openEditor();
    auto& v = *view;

    // Bounds are relative to each component's parent, in unscaled design units of a 1200 by 760
    // view. The cards are 217 wide with gaps of 12, so card i starts at 140 + i * 229: 140, 369,
    // 598, 827. Tabs are 96 wide with gaps of 6, which puts tab 4 at 16 + 4 * 102 = 424. The
    // history and the panels share one rectangle because only one of them shows at a time.
    const std::pair<juce::Component*, R> expected[] = {
        { &v.prevButton, { 300, 24, 32, 32 } },
        { &v.presetNameButton, { 336, 24, 300, 32 } },
        { &v.nextButton, { 640, 24, 32, 32 } },
        { &v.slotButtons[0], { 700, 24, 34, 32 } },
        { &v.slotButtons[1], { 738, 24, 34, 32 } },
        { &v.copyButton, { 776, 24, 56, 32 } },
        { &v.undoButton, { 850, 24, 58, 32 } },
        { &v.redoButton, { 912, 24, 58, 32 } },
        { &v.matchToggle, { 988, 24, 66, 32 } },
        { &v.bypassToggle, { 1058, 24, 76, 32 } },
        { &v.moreButton, { 1140, 24, 44, 32 } },
        { &v.inputMeter, { 34, 112, 16, 120 } },
        { &v.gainKnob, { 20, 242, 52, 72 } },
        { &v.lowCutKnob, { 72, 242, 52, 72 } },
        { &v.autoToggle, { 30, 324, 40, 26 } },
        { &v.slopeToggle, { 74, 324, 40, 26 } },
        { &v.phaseToggle, { 30, 356, 40, 26 } },
        { &v.monoToggle, { 74, 356, 40, 26 } },
        { v.cards[0].get(), { 140, 76, 217, 364 } },
        { v.cards[1].get(), { 369, 76, 217, 364 } },
        { v.cards[2].get(), { 598, 76, 217, 364 } },
        { v.cards[3].get(), { 827, 76, 217, 364 } },
        { &v.outputMeter, { 1074, 112, 16, 120 } },
        { &v.mixKnob, { 1062, 242, 58, 72 } },
        { &v.outputKnob, { 1120, 242, 58, 72 } },
        { &v.limiterToggle, { 1070, 324, 100, 26 } },
        { v.tabs[0], { 16, 452, 96, 30 } },
        { v.tabs[4], { 424, 452, 96, 30 } },
        { &v.history, { 16, 492, 1168, 252 } },
        { v.panels[0].get(), { 16, 492, 1168, 252 } },
        { v.panels[3].get(), { 16, 492, 1168, 252 } },
        { &v.getCoach(), { 788, 508, 380, 112 } },
        { &v.browser, { 0, 0, 1200, 760 } },
    };
    for (const auto& [component, bounds] : expected)
    {
        SCOPED_TRACE (component->getName() + " " + bounds.toString());
        EXPECT_EQ (component->getBounds(), bounds);
    }
    // These are plain rectangles rather than components, so they can't go in the table. The gaps
    // carry on: the input area ends at 16 + 112 = 128, 12 before the first card.
    EXPECT_EQ (v.inputArea, R (16, 76, 112, 364));
    EXPECT_EQ (v.outputArea, R (1056, 76, 128, 364));
    EXPECT_EQ (v.lowerArea, R (16, 452, 1168, 292));
}

TEST_F (MainViewLayoutTest, OpensOnTheOverviewWithTheDefaultTextsAndTheTip)
{
    openEditor();
    auto& v = *view;

    EXPECT_EQ (v.presetNameButton.getButtonText(), "Start Here");
    // The bytes are UTF-8 for U+2039, and those below for U+203A, both among the symbols the
    // embedded fonts must hold.
    EXPECT_EQ (v.prevButton.getButtonText(), juce::String::fromUTF8 ("\xe2\x80\xb9"));
    EXPECT_EQ (v.nextButton.getButtonText(), juce::String::fromUTF8 ("\xe2\x80\xba"));

    juce::StringArray tabTexts;
    for (auto* tab : v.tabs)
        tabTexts.add (tab->getButtonText());
    EXPECT_EQ (tabTexts, juce::StringArray ({ "Overview", "Dynamics", "Tone", "Space", "Finish" }));
    EXPECT_TRUE (v.tabs[0]->getToggleState());
    EXPECT_EQ (v.currentTab, 0);
    EXPECT_TRUE (v.history.isVisible());
    for (auto& panel : v.panels)
        EXPECT_FALSE (panel->isVisible());
    EXPECT_FALSE (v.browser.isVisible());
    EXPECT_TRUE (v.getCoach().isVisible());

    // Only presence is checked: "Edit" stands on four cards, but one match is enough.
    const auto texts = visibleTexts (*editor);
    for (auto* text : { "A", "B", "Copy", "Undo", "Redo", "Match", "Bypass", "Auto", "24 dB", "Mono", "Limiter", "Got it",
                        "Gain", "Low cut", "Dry/Wet", "Output", "Amount", "Color", "De-ess", "Warmth", "Air", "Reverb",
                        "Delay", "Doubler", "Width", "Edit", "S" })
        EXPECT_TRUE (texts.contains (text)) << text;

    // Nothing done yet: nothing to undo, slot A is live.
    tick();
    EXPECT_FALSE (v.undoButton.isEnabled());
    EXPECT_FALSE (v.redoButton.isEnabled());
    EXPECT_TRUE (v.slotButtons[0].getToggleState());
    EXPECT_FALSE (v.slotButtons[1].getToggleState());
}

TEST_F (MainViewLayoutTest, SelectTabShowsOnePageAndHidesTheTipOnDetailPages)
{
    openEditor();
    auto& v = *view;
    for (int tab = 0; tab < 5; ++tab)
    {
        SCOPED_TRACE (tab);
        click (*v.tabs[tab]);
        EXPECT_EQ (v.currentTab, tab);
        // Exactly one page may show. With tab 3 selected, the history is hidden and only panels[2]
        // is visible, since panel i belongs to tab i + 1.
        EXPECT_EQ (v.history.isVisible(), tab == 0);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (v.panels[(size_t) i]->isVisible(), tab == i + 1);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (v.tabs[i]->getToggleState(), tab == i);
        // The tip is never dismissed here, so the selected page alone decides whether it shows.
        EXPECT_EQ (v.getCoach().isVisible(), tab == 0);
    }
}

} // namespace
} // namespace tl::test::ui
