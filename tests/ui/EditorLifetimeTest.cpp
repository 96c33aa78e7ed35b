// Editors opened side by side and reopened leave nothing behind, and an editor closed while its
// menu or a message box is open takes them with it.

#include "EditorFixture.h"

#include "support/SettingsHelpers.h"
#include "ui/look/SharedDefaultLook.h"
#include "update/UpdateService.h"

namespace tl::test::ui
{
namespace
{

// What an open editor holds outside itself: desktop windows, the shared look and update
// service, the library's callback, pending messages.
struct Footprint
{
    int desktopComponents = juce::Desktop::getInstance().getNumComponents();
    int lookHolders = tl::ui::SharedDefaultLook::holderCount();
};

TEST (EditorLifetimeTest, TwoEditorsOfTwoProcessorsThenCloseAndReopenLeaveNothing)
{
    pump (50);
    const Footprint before;
    std::weak_ptr<tl::update::UpdateService> service;

    {
        TavorlineProcessor first, second;
        {
            std::unique_ptr<juce::AudioProcessorEditor> a (first.createEditor());
            std::unique_ptr<juce::AudioProcessorEditor> b (second.createEditor());
            UiWindow windowA (*a, 1.0f, true);
            UiWindow windowB (*b, 1.0f, true);
            auto* viewA = findAll<tl::ui::MainView> (*a).at (0);
            auto* viewB = findAll<tl::ui::MainView> (*b).at (0);
            service = viewA->updateService;
            EXPECT_EQ (viewA->updateService, viewB->updateService); // one service per process
            EXPECT_EQ (tl::ui::SharedDefaultLook::holderCount(), before.lookHolders + 2);
            EXPECT_TRUE ((bool) first.library.onChanged);
            EXPECT_TRUE ((bool) second.library.onChanged);

            // Both views run at once and step presets on their own processors.
            first.library.stepPreset (+1, 0);
            pump (100);
            EXPECT_EQ (viewA->presetNameButton.getButtonText(), first.library.currentName());
            EXPECT_EQ (viewB->presetNameButton.getButtonText(), "Start Here");
        }
        EXPECT_TRUE (service.expired());
        EXPECT_FALSE ((bool) first.library.onChanged);
        EXPECT_FALSE ((bool) second.library.onChanged);

        // A library change after the editor has gone reaches nothing: the library still steps
        // on its own, with no callback to call and no window left or made for it.
        const auto nameBefore = first.library.currentName();
        first.library.stepPreset (+1, 0);
        pump (50);
        EXPECT_NE (first.library.currentName(), nameBefore);
        EXPECT_FALSE ((bool) first.library.onChanged);
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before.desktopComponents);
        EXPECT_EQ (second.library.currentName(), "Start Here");

        for (int round = 0; round < 2; ++round)
        {
            std::unique_ptr<juce::AudioProcessorEditor> again (first.createEditor());
            UiWindow window (*again, 1.0f, true);
            first.library.stepPreset (+1, 0); // its asynchronous refresh may outlive the editor
        }
        pump (50);
        EXPECT_TRUE (service.expired());
    }

    pump (50);
    const Footprint after;
    EXPECT_EQ (after.desktopComponents, before.desktopComponents);
    EXPECT_EQ (after.lookHolders, before.lookHolders);
}

//==============================================================================
// Closing the editor while its menu or one of its message boxes is open.

// The item with this title in any visible window (a menu's items are its children).
juce::Component* menuItem (const juce::String& title)
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent (i); window != nullptr && window->isVisible())
            for (auto* child : window->getChildren())
                if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == title)
                    return child;
    return nullptr;
}

// Invokes an item's accessibility action, as a screen reader would. Pressing an item chooses it
// without the menu's own check that its window is still valid.
bool invoke (juce::Component* item, juce::AccessibilityActionType action)
{
    if (item == nullptr)
        return false;
    auto* handler = item->getAccessibilityHandler();
    return handler != nullptr && handler->getActions().invoke (action);
}

juce::MemoryBlock stateOf (TavorlineProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

struct ClosingCase
{
    const char* item;
    bool inSizeMenu;   // an entry of the "Window size" sub-menu
    bool chosenBefore; // chosen just before the close (its action is still to come) or just after
};

std::ostream& operator<< (std::ostream& out, const ClosingCase& c)
{
    return out << c.item << (c.inSizeMenu ? " (size menu)" : "") << (c.chosenBefore ? ", chosen before the close" : ", chosen after the close");
}

class EditorClosingMenuTest : public EditorTest, public ::testing::WithParamInterface<ClosingCase>
{
};

TEST_P (EditorClosingMenuTest, ClosesTheMenuAndNoItemRunsAfterTheEditorHasGone)
{
    if (runningUnderWine())
        GTEST_SKIP() << "popup menus lose the focus under Wine";
    const auto& param = GetParam();
    juce::SystemClipboard::copyTextToClipboard ("not a chain");
    openEditor();
    pump (50);
    const auto before = stateOf (processor);
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents() - 1; // less the editor's

    click (view->moreButton);
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenu() != nullptr; }));
    if (param.inSizeMenu)
    {
        ASSERT_TRUE (invoke (menuItem ("Window size"), juce::AccessibilityActionType::showMenu));
        ASSERT_NE (menuItem ("75 %"), nullptr);
    }
    juce::Component::SafePointer<juce::Component> item (menuItem (param.item));
    ASSERT_NE (item, nullptr);

    // No message-loop turn from here on until the editor has gone: the menu would close itself
    // as soon as none of our windows has the focus.
    if (param.chosenBefore)
        ASSERT_TRUE (invoke (item, juce::AccessibilityActionType::press));
    deleteEditorAtOnce();
    EXPECT_EQ (findPopupMenu(), nullptr);
    if (! param.chosenBefore)
        invoke (item, juce::AccessibilityActionType::press);

    pump (200); // a chosen item's action is delivered on a later turn
    EXPECT_EQ (findPopupMenu(), nullptr);
    EXPECT_EQ (findAlertWindow(), nullptr);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    EXPECT_TRUE (stateOf (processor) == before);
    EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "not a chain");
}

INSTANTIATE_TEST_SUITE_P (Items, EditorClosingMenuTest,
                          ::testing::Values (ClosingCase { "Show the quick-start tip", false, false },
                                             ClosingCase { "Show the quick-start tip", false, true },
                                             ClosingCase { "Paste chain from clipboard", false, false },
                                             ClosingCase { "Copy chain to clipboard", false, true },
                                             ClosingCase { "150 %", true, false },
                                             ClosingCase { "150 %", true, true }));

// Each message box the editor shows closes with it, and so does its own menu (only).
class EditorClosingTest : public EditorTest
{
protected:
    void expectClosesWithTheEditor (const juce::String& title)
    {
        ASSERT_TRUE (pumpUntil ([title] { return findAlertWindow() != nullptr && findAlertWindow()->getName() == title; }));
        deleteEditorAtOnce();
        EXPECT_EQ (findAlertWindow(), nullptr);
        pump (100);
        EXPECT_EQ (findAlertWindow(), nullptr);
    }
};

// Closing an editor closes its own menu only: another editor's menu in the same process stays.
TEST_F (EditorClosingTest, ClosingOneEditorLeavesAnotherEditorsMenuOpen)
{
    if (runningUnderWine())
        GTEST_SKIP() << "popup menus lose the focus under Wine";
    openEditor();
    TavorlineProcessor otherProcessor;
    std::unique_ptr<juce::AudioProcessorEditor> other (otherProcessor.createEditor());
    auto otherWindow = std::make_unique<UiWindow> (*other, 1.0f, true);
    pump (50);

    auto* otherView = findAll<tl::ui::MainView> (*other).at (0);
    otherWindow->click (otherWindow->centreOf (otherView->moreButton));
    ASSERT_TRUE (pumpUntil ([] { return findPopupMenu() != nullptr; }));
    juce::Component::SafePointer<juce::Component> otherMenu (findPopupMenu());

    deleteEditorAtOnce();
    EXPECT_TRUE (otherMenu != nullptr && otherMenu->isVisible());

    otherWindow.reset();
    other.reset();
    EXPECT_EQ (findPopupMenu(), nullptr);
    pump (50);
}

TEST_F (EditorClosingTest, PasteChain)
{
    if (runningUnderWine())
        GTEST_SKIP() << "popup menus lose the focus under Wine";
    juce::SystemClipboard::copyTextToClipboard ("not a chain");
    openEditor();
    ASSERT_TRUE (chooseFromMore (3)); // "Paste chain from clipboard"
    expectClosesWithTheEditor ("Paste chain");
}

TEST_F (EditorClosingTest, Import)
{
    openEditor();
    view->showBrowser (true);
    view->browser.importFiles ({ juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("missing.tlpreset") });
    expectClosesWithTheEditor ("Import");
}

TEST_F (EditorClosingTest, CouldNotSave)
{
    openEditor();
    view->showBrowser (true);
    click (buttonIn (view->browser, "Save as new"));
    ASSERT_TRUE (pumpUntil ([this] { return view->browser.getSaveDialog() != nullptr; }));
    auto* dialog = view->browser.getSaveDialog();
    dialog->getTextEditor ("name")->setText ("   ");
    buttonIn (*dialog, "Save").triggerClick();
    expectClosesWithTheEditor ("Could not save");
}

TEST_F (EditorClosingTest, Load)
{
    // An imported preset, selected by the import, whose file is damaged before it is loaded.
    const auto source = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Closing.tlpreset");
    ASSERT_TRUE (test::writeTextFile (source, test::presetText ("name=\"Closing\"")));
    openEditor();
    view->showBrowser (true);
    view->browser.importFiles ({ source });
    ASSERT_NE (view->browser.selectedPreset(), nullptr);
    ASSERT_EQ (view->browser.selectedPreset()->name, "Closing");
    ASSERT_TRUE (view->browser.selectedPreset()->file.replaceWithText ("garbage"));
    view->browser.loadSelected();
    expectClosesWithTheEditor ("Load");
    source.deleteFile();
}

//==============================================================================
// The preset browser's search field exists only while the page is open: a JUCE text editor keeps
// a desktop-wide mouse watch that polls the display for as long as it lives.
TEST_F (EditorTest, TheSearchFieldComesWithTheBrowserAndGoesAfterItEvenWhenItsOwnEscapeClosesIt)
{
    openEditor();
    pump (50);
    EXPECT_TRUE (findAll<juce::TextEditor> (*editor).empty());

    for (int round = 0; round < 2; ++round)
    {
        click (view->presetNameButton);
        ASSERT_TRUE (view->browser.isVisible());
        auto* field = view->browser.getSearchBox();
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (findAll<juce::TextEditor> (*editor), std::vector<juce::TextEditor*> { field });
        EXPECT_EQ (field->getText(), ""); // a fresh page each time
        EXPECT_EQ (field->getTitle(), "Search presets");

        click (*field);
        window->typeText ("zz");
        pump (20);
        EXPECT_TRUE (view->browser.getRows().isEmpty());
        EXPECT_TRUE (window->keyPress (juce::KeyPress (juce::KeyPress::escapeKey))); // clears
        EXPECT_TRUE (view->browser.isVisible());
        EXPECT_TRUE (window->keyPress (juce::KeyPress (juce::KeyPress::escapeKey))); // closes, from inside the field
        EXPECT_FALSE (view->browser.isVisible());
        pump (20);
        EXPECT_TRUE (findAll<juce::TextEditor> (*editor).empty());
    }

    // Closed, and the editor deleted before the field's release has run.
    click (view->presetNameButton);
    ASSERT_NE (view->browser.getSearchBox(), nullptr);
    view->showBrowser (false);
    deleteEditorAtOnce();
    pump (50);
}

} // namespace
} // namespace tl::test::ui
