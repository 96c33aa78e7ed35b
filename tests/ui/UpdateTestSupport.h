#pragma once

// What the update view tests share: a temporary folder with the service's settings, downloads
// and a feed file signed with a key made for this run, services built on them, and the panel
// open in a real window.
#include "update/UpdateService.h"
#include "update/UpdatePanel.h"
#include "ui/look/SharedDefaultLook.h"
#include "UiHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace tltest
{

struct RsaTestKey;

// The panel over a stand-in for the main view, the size of the editor's design; like the main
// view, it refreshes the open panel on every change of the service.
class PanelStage : public juce::Component,
                   private juce::ChangeListener
{
public:
    PanelStage (tl::update::UpdateService& s, juce::Rectangle<int> size);
    ~PanelStage() override;

    void paint (juce::Graphics& g) override;

    tl::update::UpdateService& service;
    tl::ui::UpdatePanel panel;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
};


class UpdateViewsFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Feeds written by the test itself need openssl to sign them.
    void requireSigner();

    // A release as the feed describes it.
    static tl::update::Release release (const juce::String& version);

    // Writes the signed feed for the release into feedFile; badSignature signs another text.
    void writeFeed (const tl::update::Release& r, bool badSignature = false);

    // A service on this test's folders, reading feedAddress (default: feedFile) with keyText
    // (default: the signer's). Opened addresses and started installers are recorded in
    // openedUrls and launchedInstallers; launchResult decides whether a start works. With
    // realLauncher the platform layer starts the installer.
    // offersDownloads empty: the platform's own choice (Windows only).
    std::shared_ptr<tl::update::UpdateService> makeService (std::optional<bool> offersDownloads = false,
                                                            const juce::String& feedAddress = {},
                                                            const juce::String& keyText = {},
                                                            bool realLauncher = false);

    // Starts a manual check and runs the message loop until its result is in.
    static bool checkAndWait (tl::update::UpdateService& service);

    // The service after its first check, and the panel open on it.
    void openAfterCheck (bool offersDownloads = false);
    void openPanel (juce::Rectangle<int> size = { 1200, 760 }, juce::Point<int> anchor = { 190, 62 });
    void closeAll();

    tl::ui::UpdatePanel& panel() { return stage->panel; }
    juce::Button* button (const juce::String& text);
    bool showsButton (const juce::String& text);
    // The buttons a user can see, besides the close button and the daily-check switch.
    juce::StringArray actionButtons();
    void clickButton (const juce::String& text);
    juce::Colour pixel (juce::Point<int> p);

    juce::File folder, settingsFolder, downloadFolder, feedFile;
    const RsaTestKey* key = nullptr;
    juce::StringArray openedUrls;
    juce::Array<juce::File> launchedInstallers;
    bool launchResult = true;

    tl::ui::SharedDefaultLook look;
    std::shared_ptr<tl::update::UpdateService> service;
    std::unique_ptr<PanelStage> stage;
    std::unique_ptr<tl::test::ui::UiWindow> window;
    int closes = 0;
};

} // namespace tltest
