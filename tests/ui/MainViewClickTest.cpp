// What the header, the cards, the tip and the menu do when a user clicks them.

#include "EditorFixture.h"

#include "tests/support/SettingsHelpers.h"

namespace tl::test::ui
{
namespace
{

// Gives each test an open editor and an empty undo history, so steps can be counted from zero.
class MainViewClickTest : public EditorTest
{
protected:
    // The order matters: the message loop and a tick let changes made by opening arrive and close
    // first. Clearing the history earlier could leave them to be counted as undo steps of the
    // test.
    void SetUp() override
    {
        openEditor();
        pump (40);
        tick(); // closes whatever transaction opening left
        processor.undoManager.clearUndoHistory();
    }

    // One drag on a knob, as a user would: down, up by `pixels`, up.
    void dragKnob (juce::Component& knob, float pixels)
    {
        // Y grows downwards, so subtracting the distance moves the pointer up.
        const auto from = centre (knob);
        window->drag (from, from - juce::Point<float> (0.0f, pixels));
    }
};

TEST_F (MainViewClickTest, NextPresetChangesTheNameOnALaterTurnNotDuringTheClick)
{
    const auto before = view->presetNameButton.getButtonText();
    click (view->nextButton);
    EXPECT_EQ (view->presetNameButton.getButtonText(), before);
    // The library has already moved to the next preset within the click; only the text on the
    // button lags behind.
    EXPECT_NE (processor.library.currentName(), before);
    EXPECT_TRUE (pumpUntil ([&] { return view->presetNameButton.getButtonText() == processor.library.currentName(); }));
    EXPECT_NE (view->presetNameButton.getButtonText(), before);
}

TEST_F (MainViewClickTest, PresetNameFollowsWithinEightTicksWithoutTheLibraryCallback)
{
    // With the callback gone, only the view's own periodic check can notice the new name.
    processor.library.onChanged = nullptr;
    processor.library.stepPreset (+1, 0);
    const auto name = processor.library.currentName();
    // The check falls on multiples of eight. At a tickCount of 13, 13 % 8 is 5, so three ticks are
    // needed: two must leave the old name and the third, reaching 16, must show the new one. At 16
    // a full round of eight is due.
    const int ticksToRefresh = 8 - view->tickCount % 8;
    tick (ticksToRefresh - 1);
    EXPECT_NE (view->presetNameButton.getButtonText(), name);
    tick (1);
    EXPECT_EQ (view->presetNameButton.getButtonText(), name);
}

TEST_F (MainViewClickTest, TouchingAKnobMarksThePresetModified)
{
    dragKnob (view->gainKnob, 40.0f);
    // Confirms that the drag reached the parameter before the modified mark is looked for.
    EXPECT_NE (value ("in_gain"), 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return view->presetNameButton.getButtonText() == "Start Here *"; }));
}

TEST_F (MainViewClickTest, SlotButtonsSwitchAndTheFirstSwitchKeepsTheSound)
{
    const auto a = processor.getSettings();
    click (view->copyButton); // never changes the live sound
    EXPECT_TRUE (processor.hasOtherSlot());
    EXPECT_TRUE (differences (processor.getSettings(), a).empty());
    EXPECT_EQ (processor.getAbSlot(), 0);

    // Slot B was just filled from A, so switching to it must not change a single setting.
    click (view->slotButtons[1]);
    EXPECT_EQ (processor.getAbSlot(), 1);
    EXPECT_TRUE (differences (processor.getSettings(), a).empty());
    tick();
    EXPECT_TRUE (view->slotButtons[1].getToggleState());
    EXPECT_FALSE (view->slotButtons[0].getToggleState());

    // This edit is made while B is live and must stay there: A comes back with mono off, and B
    // later returns with it on.
    click (view->monoToggle);
    EXPECT_TRUE (processor.getSettings().in_mono);

    click (view->slotButtons[0]);
    EXPECT_EQ (processor.getAbSlot(), 0);
    EXPECT_FALSE (processor.getSettings().in_mono);
    click (view->slotButtons[0]); // already live: nothing happens
    EXPECT_FALSE (processor.getSettings().in_mono);
    click (view->slotButtons[1]);
    EXPECT_TRUE (processor.getSettings().in_mono);
}

TEST_F (MainViewClickTest, OneDragIsOneUndoStepEvenWhenTicksPassDuringIt)
{
    const auto from = centre (view->gainKnob);
    window->mouseDown (from);
    for (int i = 1; i <= 10; ++i)
    {
        // Each position is measured from the press point, not the previous move, so the steps 5,
        // 10 and so on up to 50 add up to a drag of 50 pixels.
        window->mouseDragTo (from - juce::Point<float> (0.0f, 5.0f * (float) i));
        pump (40); // refresh ticks pass while the button is held
        tick();
    }
    // The change must be in the undo history before the button is released; otherwise the ticks
    // during the drag would have had nothing to split.
    ASSERT_TRUE (waitForUndoSteps (1));
    pump (100);
    window->mouseUp (from - juce::Point<float> (0.0f, 50.0f));
    pump (40);
    tick();
    ASSERT_NE (value ("in_gain"), 0.0f);

    EXPECT_TRUE (processor.undoManager.canUndo());
    processor.undoManager.undo();
    EXPECT_FLOAT_EQ (value ("in_gain"), 0.0f);
    // A single undo returned the gain to 0 and emptied the history, so the ticks didn't cut the
    // drag into pieces.
    EXPECT_FALSE (processor.undoManager.canUndo());
}

TEST_F (MainViewClickTest, TwoToggleClicksWithATickBetweenAreTwoUndoSteps)
{
    // The parameter tree records changes on its own timer, so the message loop runs between.
    click (view->monoToggle);
    // Wait first, then tick: the tick can only close a step that has been recorded. Without the
    // wait both clicks could land in the same step.
    ASSERT_TRUE (waitForUndoSteps (1));
    tick();
    click (view->monoToggle);
    ASSERT_TRUE (waitForUndoSteps (2));
    tick();
    EXPECT_FALSE (processor.getSettings().in_mono);
    EXPECT_TRUE (view->undoButton.isEnabled());

    click (view->undoButton);
    EXPECT_TRUE (processor.getSettings().in_mono);
    click (view->undoButton);
    EXPECT_FALSE (processor.getSettings().in_mono);
    // The enabled state of the undo and redo buttons is brought up to date by a tick, so it is
    // read only after one.
    tick();
    EXPECT_FALSE (view->undoButton.isEnabled());
    EXPECT_TRUE (view->redoButton.isEnabled());
    click (view->redoButton);
    EXPECT_TRUE (processor.getSettings().in_mono);
}

// listenModule holds the zero-based index of the soloed card, or -1 for none. Soloing another card
// replaces the first, and clicking the active one again ends it.
TEST_F (MainViewClickTest, SoloListensToOneModuleAndClosingTheEditorEndsIt)
{
    click (card (1).solo);
    EXPECT_EQ (processor.listenModule.load(), 1);
    click (card (2).solo);
    EXPECT_EQ (processor.listenModule.load(), 2);
    tick();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (card (i).solo.getToggleState(), i == 2) << i;

    click (card (2).solo);
    EXPECT_EQ (processor.listenModule.load(), -1);

    click (card (0).solo);
    EXPECT_EQ (processor.listenModule.load(), 0);
    // The solo lives in the processor, so without this reset it would go on after the buttons that
    // end it are gone.
    closeEditor();
    EXPECT_EQ (processor.listenModule.load(), -1);
}

TEST_F (MainViewClickTest, EditOpensTheModulesTab)
{
    for (int i = 0; i < 4; ++i)
    {
        // Tab 0 is the overview, so card i opens tab i + 1 but panel i. From the second round on,
        // the click is made while another detail tab is open.
        click (buttonIn (card (i), "Edit"));
        EXPECT_EQ (view->currentTab, i + 1);
        EXPECT_TRUE (view->panels[(size_t) i]->isVisible());
        EXPECT_TRUE (view->tabs[i + 1]->getToggleState());
    }
}

TEST_F (MainViewClickTest, GotItHidesTheTipForGoodAcrossReopeningAndStateReload)
{
    ASSERT_TRUE (view->getCoach().isVisible());
    click (buttonIn (view->getCoach(), "Got it"));
    EXPECT_FALSE (view->getCoach().isVisible());
    EXPECT_TRUE (processor.getCoachSeen());

    openEditor();
    EXPECT_FALSE (view->getCoach().isVisible());

    // The state is saved after the tip was dismissed, so the flag has to travel in it to a
    // processor that never saw the click.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    closeEditor();

    TavorlineProcessor reloaded;
    reloaded.setStateInformation (state.getData(), (int) state.getSize());
    // Declared after its processor and so destroyed before it, as a JUCE editor must be.
    std::unique_ptr<juce::AudioProcessorEditor> other (reloaded.createEditor());
    auto* otherView = findAll<tl::ui::MainView> (*other).at (0);
    EXPECT_FALSE (otherView->getCoach().isVisible());
}

TEST_F (MainViewClickTest, MenuShowsTheTipAgainFromADetailTab)
{
    if (runningUnderWine())
        GTEST_SKIP() << "popup menus lose the focus under Wine";
    // The tip has to be dismissed first, or its being visible at the end would prove nothing.
    click (buttonIn (view->getCoach(), "Got it"));
    click (*view->tabs[2]);
    ASSERT_FALSE (view->getCoach().isVisible());

    ASSERT_TRUE (chooseFromMore (5)); // "Show the quick-start tip"
    // The tip shows on the overview only, so the menu item must change the tab as well.
    EXPECT_EQ (view->currentTab, 0);
    EXPECT_TRUE (view->history.isVisible());
    EXPECT_TRUE (view->getCoach().isVisible());
}

TEST_F (MainViewClickTest, PastingSomethingElseExplainsWhyInAnAlertAtTheEditorsScale)
{
    if (runningUnderWine())
        GTEST_SKIP() << "popup menus lose the focus under Wine";
    // A scale other than 1 is needed to tell an alert that follows the editor from one at the
    // default size.
    view->onScaleChosen (1.5);
    pump (50);
    const auto before = processor.getSettings();
    juce::SystemClipboard::copyTextToClipboard ("not a chain");

    ASSERT_TRUE (chooseFromMore (3)); // "Paste chain from clipboard"
    ASSERT_TRUE (pumpUntil ([] { return findAlertWindow() != nullptr; }));

    auto* alert = findAlertWindow();
    EXPECT_EQ (alert->getName(), "Paste chain");
    // The alert's accessible text is its title and its message.
    EXPECT_TRUE (visibleTexts (*alert).contains ("Paste chain. The clipboard doesn't hold a Tavorline chain. Use \"Copy chain to clipboard\" first."));
    EXPECT_NEAR (static_cast<juce::Component*> (alert)->getDesktopScaleFactor(), 1.5f, 0.01f);
    EXPECT_TRUE (differences (processor.getSettings(), before).empty());

    // Closes the modal alert so that it can't block input to later tests; the window goes only
    // once messages run, hence the wait.
    alert->exitModalState (0);
    EXPECT_TRUE (pumpUntil ([] { return findAlertWindow() == nullptr; }));
}

TEST_F (MainViewClickTest, CopyChangePasteRestoresTheCopiedValues)
{
    if (runningUnderWine())
        GTEST_SKIP() << "popup menus lose the focus under Wine";
    ASSERT_TRUE (chooseFromMore (2)); // "Copy chain to clipboard"
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().isNotEmpty());

    dragKnob (view->gainKnob, 60.0f);
    click (view->monoToggle);
    // Ensures the gain really moved; if it had stayed at 0, the check after pasting would pass
    // without a paste.
    ASSERT_NE (value ("in_gain"), 0.0f);

    ASSERT_TRUE (chooseFromMore (3)); // "Paste chain from clipboard"
    EXPECT_FLOAT_EQ (value ("in_gain"), 0.0f);
    EXPECT_FALSE (processor.getSettings().in_mono);
    EXPECT_EQ (findAlertWindow(), nullptr);
}

} // namespace
} // namespace tl::test::ui
