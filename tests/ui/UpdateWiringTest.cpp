// The update pill and panel inside the real editor: the main view shows the pill for an
// available release, opens the panel under it, follows the shared service's changes, and opens
// the panel by itself once per service for a critical release, however many editors are open.
#include "EditorFixture.h"
#include "UpdateTestSupport.h"
#include "ui/look/Palette.h"

#include <gtest/gtest.h>

namespace
{
using namespace tl::test::ui;
using tl::ui::UpdatePanel;
using tl::update::UpdateService;

// One plug-in instance with its editor open in a window.
struct OpenEditor
{
    OpenEditor()
    {
        editor.reset (dynamic_cast<TavorlineEditor*> (processor.createEditor()));
        window = std::make_unique<UiWindow> (*editor, 1.0f, true);
        view = findAll<tl::ui::MainView> (*editor).at (0);
        pump (30);
    }

    ~OpenEditor()
    {
        window.reset();
        editor.reset();
    }

    void click (const juce::Component& c) { window->click (window->centreOf (c)); }

    TavorlineProcessor processor;
    std::unique_ptr<TavorlineEditor> editor;
    std::unique_ptr<UiWindow> window;
    tl::ui::MainView* view = nullptr;
};

// The open popup menu's entries, top to bottom: "--" for a separator, "(greyed)" for a disabled
// item (JUCE gives both no accessible title; a separator is the short one).
juce::StringArray menuEntries (OpenEditor& e)
{
    juce::StringArray entries;
    for (int attempt = 0; attempt < 3 && entries.isEmpty(); ++attempt)
    {
        e.click (e.view->moreButton);
        if (! pumpUntil ([] { return findPopupMenu() != nullptr; }))
            continue;
        pump (50);
        auto* menu = findPopupMenu();
        if (menu == nullptr)
            continue;
        for (auto* item : menu->getChildren())
        {
            auto* handler = item->getAccessibilityHandler();
            if (handler == nullptr || ! item->isVisible())
                continue;
            if (handler->getRole() == juce::AccessibilityRole::ignored)
                entries.add (item->getHeight() < 14 ? "--" : "(greyed)");
            else if (handler->getRole() == juce::AccessibilityRole::menuItem)
                entries.add (handler->getTitle() + (handler->getCurrentState().isChecked() ? " [x]" : ""));
        }
        if (auto* peer = menu->getPeer())
            peer->handleKeyPress (juce::KeyPress::escapeKey, 0);
        pumpUntil ([] { return findPopupMenu() == nullptr; });
        pump (50);
    }
    return entries;
}

class UpdateWiringTest : public tltest::UpdateViewsFixture
{
protected:
    void SetUp() override
    {
        UpdateViewsFixture::SetUp();
        requireSigner();
    }

    void TearDown() override
    {
        editors.clear();
        UpdateViewsFixture::TearDown();
    }

    // The test's service becomes the process's service, as the editors will find it.
    void shareService (bool offersDownloads = true, const juce::String& feedAddress = {})
    {
        service = makeService (offersDownloads, feedAddress);
        tl::update::installSharedUpdateService (service);
    }

    OpenEditor& openEditor()
    {
        editors.push_back (std::make_unique<OpenEditor>());
        auto& e = *editors.back();
        EXPECT_EQ (e.view->updateService, service);
        return e;
    }

    std::vector<std::unique_ptr<OpenEditor>> editors;
};

TEST_F (UpdateWiringTest, PillInTheHeaderOpensThePanelUnderIt)
{
    writeFeed (release ("0.2.0"));
    shareService();
    ASSERT_TRUE (checkAndWait (*service));
    auto& e = openEditor();
    auto& view = *e.view;

    ASSERT_TRUE (view.updatePill.isShowing());
    EXPECT_EQ (view.updatePill.getBounds(), juce::Rectangle<int> (190, 28, 102, 24));
    EXPECT_EQ (view.updatePill.getLabel(), "Update 0.2.0");
    EXPECT_FALSE (view.updatePanel.isVisible());
    writeGallery (view, "main-view-update-pill", 1.0f);

    e.click (view.updatePill);
    ASSERT_TRUE (view.updatePanel.isShowing());
    EXPECT_EQ (view.updatePanel.getBounds(), view.getLocalBounds());
    EXPECT_EQ (view.updatePanel.getCardBounds().getPosition(), juce::Point<int> (190, 62));
    EXPECT_EQ (view.getIndexOfChildComponent (&view.updatePanel),
               view.getIndexOfChildComponent (&view.updatePill) + 1);
    EXPECT_TRUE (view.updatePanel.hasKeyboardFocus (true));
    writeGallery (view, "main-view-update-panel", 1.0f);

    // Escape closes it; the pill stays.
    e.window->keyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (view.updatePanel.isVisible());
    EXPECT_TRUE (view.updatePill.isVisible());
}

// The menu's manual check opens the panel, which follows the check; the pill appears with the
// result. Skipping hides the pill, also in an editor opened later.
TEST_F (UpdateWiringTest, ManualCheckFromTheMenuAndSkip)
{
    writeFeed (release ("0.1.1"));
    shareService();
    auto& e = openEditor();
    auto& view = *e.view;
    EXPECT_FALSE (view.updatePill.isVisible());

    writeFeed (release ("0.2.0"));
    ASSERT_TRUE (chooseMenuItem ([&] { e.click (view.moreButton); }, 6)); // "Check for updates…"
    ASSERT_TRUE (view.updatePanel.isShowing());
    ASSERT_TRUE (pumpUntil ([&] { return view.updatePanel.mode() == UpdatePanel::Mode::updateAvailable; }, 10000));
    EXPECT_TRUE (view.updatePill.isVisible());
    EXPECT_EQ (view.updatePanel.getTitle(), "Tavorline 0.2.0 is available");

    juce::Button* skip = nullptr;
    for (auto* b : findAll<juce::Button> (view.updatePanel))
        if (b->getButtonText() == "Skip this version")
            skip = b;
    ASSERT_NE (skip, nullptr);
    e.click (*skip);
    pump (30);
    EXPECT_FALSE (view.updatePanel.isVisible());
    EXPECT_FALSE (view.updatePill.isVisible());

    editors.clear();
    service.reset();
    shareService();
    auto& later = openEditor();
    service->loadCachedFeed();
    pump (30);
    EXPECT_EQ (service->currentRelease.version, "0.2.0");
    EXPECT_FALSE (later.view->updatePill.isVisible());
}

// The panel's switch and the menu's item show and set the same stored choice.
TEST_F (UpdateWiringTest, DailyCheckSwitchAndMenuItemAgree)
{
    writeFeed (release ("0.1.1"));
    shareService();
    auto& e = openEditor();
    auto& view = *e.view;

    const juce::String item = "Check for updates automatically";
    auto entries = menuEntries (e);
    EXPECT_TRUE (entries.contains (item + " [x]")) << entries.joinIntoString (" | ");
    const int separatorBefore = entries.indexOf (juce::String::fromUTF8 ("Check for updates\xe2\x80\xa6")) - 1;
    EXPECT_EQ (entries[separatorBefore], "--");

    view.showUpdatePanel();
    pump (30);
    juce::Button* toggle = nullptr;
    for (auto* b : findAll<juce::Button> (view.updatePanel))
        if (b->getButtonText() == item)
            toggle = b;
    ASSERT_NE (toggle, nullptr);
    ASSERT_TRUE (toggle->getToggleState());
    e.click (*toggle);
    EXPECT_FALSE (service->isAutoCheck());
    e.window->keyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_FALSE (view.updatePanel.isVisible());
    EXPECT_TRUE (menuEntries (e).contains (item));

    // The menu turns it on again, and the panel's switch shows it.
    ASSERT_TRUE (chooseMenuItem ([&] { e.click (view.moreButton); }, 7));
    EXPECT_TRUE (service->isAutoCheck());
    view.showUpdatePanel();
    pump (30);
    EXPECT_TRUE (toggle->getToggleState());

    // Stored: a new service reads the same choice.
    e.click (*toggle);
    EXPECT_FALSE (service->isAutoCheck());
    editors.clear();
    service.reset();
    EXPECT_FALSE (makeService()->isAutoCheck());
}

TEST_F (UpdateWiringTest, DisabledServiceShowsNothing)
{
    writeFeed (release ("0.2.0"));
    shareService (true, "ftp://updates.example.com/update.json");
    ASSERT_FALSE (service->enabled);
    auto& e = openEditor();
    auto& view = *e.view;
    service->checkNow();
    pump (50);
    EXPECT_FALSE (view.updatePill.isVisible());
    EXPECT_FALSE (view.updatePanel.isVisible());

    const auto entries = menuEntries (e);
    ASSERT_GE (entries.size(), 2) << entries.joinIntoString (" | ");
    EXPECT_EQ (entries[entries.size() - 1], "(greyed)"); // the version line
    EXPECT_EQ (entries[entries.size() - 2], "Show the quick-start tip") << entries.joinIntoString (" | ");
    for (const auto& entry : entries)
        EXPECT_FALSE (entry.startsWith ("Check for updates")) << entry;
}

// Two editors share the service; a critical release opens the panel in one of them, once.
TEST_F (UpdateWiringTest, CriticalReleaseOpensThePanelOncePerService)
{
    auto r = release ("0.3.0");
    r.critical = true;
    writeFeed (r);
    shareService();
    auto& first = openEditor();
    auto& second = openEditor();
    EXPECT_EQ (first.view->updateService, second.view->updateService);

    ASSERT_TRUE (checkAndWait (*service));
    pump (50);
    const int open = (first.view->updatePanel.isVisible() ? 1 : 0) + (second.view->updatePanel.isVisible() ? 1 : 0);
    EXPECT_EQ (open, 1);
    EXPECT_TRUE (service->criticalPanelShown);
    EXPECT_EQ (first.view->updatePill.getColour(), tl::ui::Palette::amber);
    EXPECT_EQ (second.view->updatePill.getColour(), tl::ui::Palette::amber);
    EXPECT_TRUE (first.view->updatePill.getTooltip().startsWith ("Important update: "));
    writeGallery (*first.view, "main-view-update-critical", 1.0f);

    // Closed, it stays closed through later changes, and in an editor opened later.
    first.view->updatePanel.close();
    second.view->updatePanel.close();
    ASSERT_TRUE (checkAndWait (*service));
    pump (50);
    auto& third = openEditor();
    EXPECT_FALSE (first.view->updatePanel.isVisible());
    EXPECT_FALSE (second.view->updatePanel.isVisible());
    EXPECT_FALSE (third.view->updatePanel.isVisible());
    EXPECT_TRUE (third.view->updatePill.isVisible());
}

} // namespace
