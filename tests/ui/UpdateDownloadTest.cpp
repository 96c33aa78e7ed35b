// The panel driving a real download from the local HTTPS server that
// tests/update/https/run-https-tests.sh starts (CTest: UpdatePanelOverHttps on Linux; the
// Windows suite runs the same tests under Wine, where the installer is really started).
#include "UpdateTestSupport.h"

#include "../service/ServiceTestSupport.h"
#include "ui/look/Palette.h"

#include <gtest/gtest.h>

namespace
{
using namespace tl::test::ui;
using tl::test::HttpsFixtures;
using tl::update::UpdateService;

class UpdateDownloadTest : public tltest::UpdateViewsFixture
{
protected:
    void SetUp() override
    {
        if (! HttpsFixtures::available())
            GTEST_SKIP() << "needs the local HTTPS server: run through tests/update/https/run-https-tests.sh";
        UpdateViewsFixture::SetUp();
    }

    // The panel open on a checked service for one of the server's feeds (downloads offered
    // unless said otherwise; empty: as the platform decides).
    void openOnFeed (const juce::String& name, bool realLauncher = false, std::optional<bool> downloads = true)
    {
        openOnAddress (HttpsFixtures::feedUrl (name), realLauncher, downloads);
    }

    void openOnAddress (const juce::String& address, bool realLauncher = false, std::optional<bool> downloads = true)
    {
        closeAll();
        service = makeService (downloads, address, HttpsFixtures::keyText(), realLauncher);
        ASSERT_TRUE (checkAndWait (*service));
        openPanel();
    }

    int filesInDownloadFolder() const
    {
        return downloadFolder.getNumberOfChildFiles (juce::File::findFiles);
    }
};

// The server sends a first part of a long installer and then stalls: the panel shows the live
// download, and "Cancel" stops it without leaving a file behind.
TEST_F (UpdateDownloadTest, ShowsTheRunningDownloadAndCancelsIt)
{
    openOnFeed ("slow");
    clickButton ("Download & install");
    ASSERT_EQ (service->downloadState, UpdateService::DownloadState::downloading);
    EXPECT_TRUE (showsButton ("Cancel"));
    EXPECT_FALSE (showsButton ("Download & install"));
    EXPECT_EQ (panel().getInstallerNote(), "");

    // The server gives the length and the feed no size: the bar follows the bytes, no MB text.
    ASSERT_TRUE (pumpUntil ([&] { return service->downloadProgress() > 0.0; }, 10000));
    pump (150);
    EXPECT_EQ (tl::ui::downloadProgressText (service->downloadProgress(), service->currentRelease.size), "");
    const auto box = panel().getNoteBounds();
    const auto trackStart = pixel ({ box.getX() + 14, box.getBottom() - 12 });
    EXPECT_EQ (trackStart, tl::ui::Palette::green) << trackStart.toDisplayString (true);
    const auto trackEnd = pixel ({ box.getRight() - 16, box.getBottom() - 12 });
    EXPECT_EQ (trackEnd, juce::Colour (0xff222731)) << trackEnd.toDisplayString (true);
    writeGallery (*stage, "update-panel-downloading", 1.0f);

    clickButton ("Cancel");
    EXPECT_EQ (service->downloadState, UpdateService::DownloadState::none);
    EXPECT_TRUE (showsButton ("Download & install"));
    EXPECT_TRUE (pumpUntil ([&] { return filesInDownloadFolder() == 0; }, 10000))
        << downloadFolder.findChildFiles (juce::File::findFiles, false).size();
}

// The whole way: download, verify, "Install now" starts the installer (under Wine the real
// one: a test program that writes a marker file beside itself), "Done" closes the panel.
TEST_F (UpdateDownloadTest, DownloadsVerifiesAndStartsTheInstaller)
{
#if JUCE_WINDOWS
    const bool realLauncher = true;
#else
    const bool realLauncher = false; // Linux doesn't start Windows installers
#endif
    openOnFeed ("newer", realLauncher);
    EXPECT_EQ (panel().getSubtitle(), "You have 0.1.1  " + juce::String (juce::CharPointer_UTF8 ("\xc2\xb7")) + "  Released 1 Dec 2026");

    clickButton ("Download & install");
    ASSERT_TRUE (pumpUntil ([&] { return service->downloadState == UpdateService::DownloadState::ready; }, 20000))
        << service->downloadError;
    pump (50); // the change message that refreshes the panel follows the state
    EXPECT_TRUE (showsButton ("Install now"));
    const auto installer = service->installerFile();
    ASSERT_TRUE (installer.existsAsFile());
    EXPECT_EQ (tl::update::fileSha256 (installer), HttpsFixtures::installerSha256());

    clickButton ("Install now");
    ASSERT_TRUE (pumpUntil ([&] { return service->downloadState == UpdateService::DownloadState::installerStarted; }, 20000))
        << service->downloadError;
    pump (50);
    EXPECT_TRUE (showsButton ("Done"));
    EXPECT_FALSE (showsButton ("Skip this version"));
    if (realLauncher)
    {
        const auto marker = installer.getSiblingFile (installer.getFileName() + ".ran");
        EXPECT_TRUE (pumpUntil ([&] { return marker.existsAsFile() && marker.getSize() > 0; }, 20000))
            << marker.getFullPathName();
    }
    else
    {
        ASSERT_EQ (launchedInstallers.size(), 1);
        EXPECT_EQ (launchedInstallers[0], installer);
    }

    clickButton ("Done");
    EXPECT_FALSE (panel().isVisible());
}

// The modes from a real server, with downloads as the platform offers them: on Windows in the
// app, on Linux not at all (the notes and their link only).
TEST_F (UpdateDownloadTest, ModesAsThisPlatformShowsThem)
{
    const juce::String link = juce::String (juce::CharPointer_UTF8 ("Release notes \xe2\x80\xba"));

    openOnFeed ("newer", false, std::nullopt);
    EXPECT_EQ (panel().getTitle(), "Tavorline 0.2.0 is available");
#if JUCE_WINDOWS
    EXPECT_EQ (actionButtons(), juce::StringArray ("Download & install", "Skip this version", link));
    EXPECT_EQ (panel().getInstallerNote(),
               "Tavorline downloads the installer, checks it, then runs it. Your presets and settings are kept.");
#else
    EXPECT_EQ (actionButtons(), juce::StringArray ("Skip this version", link));
    EXPECT_TRUE (panel().getNoteBounds().isEmpty());
#endif

    // No hash: only the browser, and "Download" hands it the address and closes.
    openOnFeed ("no-hash", false, std::nullopt);
#if JUCE_WINDOWS
    EXPECT_EQ (actionButtons(), juce::StringArray ("Download", "Skip this version"));
    EXPECT_EQ (button ("Download")->getTooltip(), "Opens the installer download in your browser");
    EXPECT_EQ (panel().getInstallerNote(),
               "Save your session and close your DAW before running the installer. Your presets and settings are kept.");
    clickButton ("Download");
    EXPECT_EQ (openedUrls, juce::StringArray (service->currentRelease.url));
    EXPECT_FALSE (panel().isVisible());
#else
    EXPECT_EQ (actionButtons(), juce::StringArray ("Skip this version"));
#endif

    // Critical: the amber bar, and no skip.
    openOnFeed ("critical", false, std::nullopt);
    EXPECT_FALSE (showsButton ("Skip this version"));
    const auto card = panel().getCardBounds();
    EXPECT_EQ (pixel ({ card.getX() + 1, card.getY() + 30 }), tl::ui::Palette::amber);

    // The server's own failures are the failed panel's subtitle (no cached release to fall back on).
    closeAll();
    ASSERT_TRUE (settingsFolder.deleteRecursively());
    ASSERT_TRUE (settingsFolder.createDirectory().wasOk());
    openOnAddress (HttpsFixtures::server() + "/status-503", false, std::nullopt);
    EXPECT_EQ (panel().mode(), tl::ui::UpdatePanel::Mode::failed);
    EXPECT_EQ (panel().getSubtitle(), "The update server answered with error 503.");
    EXPECT_EQ (actionButtons(), juce::StringArray ("Try again"));
    openOnAddress (HttpsFixtures::server() + "/feed/tampered.json", false, std::nullopt);
    EXPECT_EQ (panel().getSubtitle(), "The update information couldn't be read.");
}

} // namespace

TEST (DownloadProgressText, MegabytesWithOneDecimal)
{
    EXPECT_EQ (tl::ui::downloadProgressText (0.5, 10 * 1048576), "5.0 / 10.0 MB");
    EXPECT_EQ (tl::ui::downloadProgressText (0.0, 3 * 1048576 / 2), "0.0 / 1.5 MB");
    EXPECT_EQ (tl::ui::downloadProgressText (0.25, 4 * 1048576), "1.0 / 4.0 MB");
    EXPECT_EQ (tl::ui::downloadProgressText (-1.0, 1048576), "");
    EXPECT_EQ (tl::ui::downloadProgressText (0.5, 0), "");
}
