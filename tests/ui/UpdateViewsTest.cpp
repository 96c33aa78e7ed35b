// The update panel and pill against a real update service: signed feeds in a temporary folder,
// read by the service's own check thread; the views in a real window, clicked through its peer.
#include "UpdateTestSupport.h"

#include "ui/UpdatePanel.h"
#include "ui/UpdatePill.h"
#include "ui/look/Palette.h"
#include "ui/look/SharedDefaultLook.h"
#include "UiHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace tl;
using namespace tl::test::ui;
using tl::ui::UpdatePanel;
using tl::update::UpdateService;
using Mode = UpdatePanel::Mode;

const juce::String ellipsis = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
const juce::String middleDot = juce::String (juce::CharPointer_UTF8 ("\xc2\xb7"));

// The panel over a stand-in for the main view, the size of the editor's design.
class PanelStage : public juce::Component
{
public:
    explicit PanelStage (UpdateService& service) : panel (service)
    {
        setSize (1200, 760);
        addChildComponent (panel);
        panel.setBounds (getLocalBounds());
    }

    void paint (juce::Graphics& g) override { g.fillAll (tl::ui::Palette::window); }

    UpdatePanel panel;
};

class UpdatePanelTest : public tltest::UpdateViewsFixture
{
protected:
    // The service after its first check of the current feed, and the panel open on it.
    void openAfterCheck (bool offersDownloads = false)
    {
        service = makeService (offersDownloads);
        ASSERT_TRUE (checkAndWait (*service));
        openPanel();
    }

    void openPanel()
    {
        stage = std::make_unique<PanelStage> (*service);
        stage->panel.onClose = [this] { ++closes; };
        window = std::make_unique<UiWindow> (*stage);
        stage->panel.open ({ 190, 62 });
        pump (30);
    }

    void TearDown() override
    {
        window.reset();
        stage.reset();
        service.reset();
        UpdateViewsFixture::TearDown();
    }

    UpdatePanel& panel() { return stage->panel; }

    juce::Button* button (const juce::String& text)
    {
        for (auto* b : findAll<juce::Button> (panel()))
            if (b->getButtonText() == text)
                return b;
        return nullptr;
    }

    bool showsButton (const juce::String& text)
    {
        auto* b = button (text);
        return b != nullptr && b->isShowing();
    }

    // The buttons a user can see, besides the close button and the daily-check switch.
    juce::StringArray actionButtons()
    {
        auto texts = visibleTexts (panel());
        texts.removeString (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")));
        texts.removeString ("Check for updates automatically");
        return texts;
    }

    void clickButton (const juce::String& text)
    {
        auto* b = button (text);
        ASSERT_NE (b, nullptr) << text;
        ASSERT_TRUE (b->isShowing()) << text;
        window->click (window->centreOf (*b));
        pump (20);
    }

    tl::ui::SharedDefaultLook look;
    std::shared_ptr<UpdateService> service;
    std::unique_ptr<PanelStage> stage;
    std::unique_ptr<UiWindow> window;
    int closes = 0;
};

TEST_F (UpdatePanelTest, CheckingThenUpToDate)
{
    writeFeed (release ("0.1.1"));
    service = makeService();
    openPanel();
    // The result comes back through the message loop, so the panel sees "checking" until it runs.
    service->checkNow();
    panel().refresh();

    EXPECT_EQ (panel().mode(), Mode::checking);
    EXPECT_EQ (panel().getTitle(), "Checking for updates" + ellipsis);
    EXPECT_EQ (panel().getSubtitle(), "Tavorline 0.1.1");
    EXPECT_TRUE (actionButtons().isEmpty()) << actionButtons().joinIntoString (", ");
    EXPECT_EQ (panel().getCardBounds(), juce::Rectangle<int> (190, 62, 392, 64 + 59));
    writeGallery (*stage, "update-panel-checking", 1.0f);

    ASSERT_TRUE (pumpUntil ([&] { return service->checkState != UpdateService::CheckState::checking; }, 10000));
    panel().refresh();
    EXPECT_EQ (panel().mode(), Mode::upToDate);
    EXPECT_EQ (panel().getTitle(), "Tavorline is up to date");
    EXPECT_EQ (panel().getSubtitle(), "Version 0.1.1 is the newest version.");
    EXPECT_TRUE (actionButtons().isEmpty()) << actionButtons().joinIntoString (", ");
    EXPECT_TRUE (showsButton ("Check for updates automatically"));
    writeGallery (*stage, "update-panel-up-to-date", 1.0f);
}

// Each check error is the failed panel's subtitle, with "Try again" that checks again.
TEST_F (UpdatePanelTest, FailedChecksShowTheirMessageAndTryAgain)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        const char* message;
    };
    const Case cases[] = {
        { "missing feed file", [&] { feedFile.deleteFile(); }, "The update feed file couldn't be read." },
        { "empty feed file", [&] { feedFile.replaceWithText (""); }, "The update feed file couldn't be read." },
        { "wrongly signed feed", [&] { writeFeed (release ("0.2.0"), true); },
          "The update information couldn't be read." },
        { "not a feed", [&] { feedFile.replaceWithText ("<html>captive portal</html>"); },
          "The update information couldn't be read." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.prepare();
        openAfterCheck();
        EXPECT_EQ (panel().mode(), Mode::failed);
        EXPECT_EQ (panel().getTitle(), "Couldn't check for updates");
        EXPECT_EQ (panel().getSubtitle(), juce::String (c.message));
        EXPECT_EQ (actionButtons(), juce::StringArray ("Try again"));
        EXPECT_EQ (panel().getCardBounds().getHeight(), 112 + 59);
        window.reset();
        stage.reset();
        service.reset();
    }

    // The feed is back: "Try again" checks, and the open panel follows.
    writeFeed (release ("0.1.1"));
    feedFile.deleteFile();
    openAfterCheck();
    ASSERT_EQ (panel().mode(), Mode::failed);
    writeGallery (*stage, "update-panel-failed", 1.0f);
    writeFeed (release ("0.2.0"));
    clickButton ("Try again");
    EXPECT_TRUE (service->manualCheck);
    ASSERT_TRUE (pumpUntil ([&] { return service->checkState != UpdateService::CheckState::checking; }, 10000));
    panel().refresh();
    EXPECT_EQ (panel().mode(), Mode::updateAvailable);
}

// Linux has no installer: the release, its notes and its link, but nothing to download.
TEST_F (UpdatePanelTest, AvailableWithoutDownloadsShowsNotesAndLinkOnly)
{
    auto r = release ("0.2.0");
    r.notes = { "Faster start", "A new de-esser" };
    writeFeed (r);
    openAfterCheck (false);

    EXPECT_EQ (panel().mode(), Mode::updateAvailable);
    EXPECT_EQ (panel().getTitle(), "Tavorline 0.2.0 is available");
    EXPECT_EQ (panel().getSubtitle(), "You have 0.1.1  " + middleDot + "  Released 5 Mar 2025");
    EXPECT_EQ (actionButtons(), juce::StringArray ("Skip this version", juce::String (juce::CharPointer_UTF8 ("Release notes \xe2\x80\xba"))));
    EXPECT_TRUE (panel().getNoteBounds().isEmpty());

    auto* link = dynamic_cast<juce::HyperlinkButton*> (button (juce::String (juce::CharPointer_UTF8 ("Release notes \xe2\x80\xba"))));
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getURL().toString (false), r.notesUrl);
    EXPECT_EQ (link->getTooltip(), r.notesUrl);
    EXPECT_EQ (link->getBounds(), juce::Rectangle<int> (190 + 392 - 150, 62 + 80, 130, 20));

    // Two short notes, no note box: 100 + 2 x 21 + 106 - 62 for the missing box.
    EXPECT_EQ (panel().getCardBounds().getHeight(), 100 + 42 + 106 - 62 + 59);
    writeGallery (*stage, "update-panel-available-linux", 1.0f);
}

} // namespace
