// The installer download, its checks and the start of the installer, against the local HTTPS
// server of run-https-tests.sh. The offered installer is the start-marker program, which writes
// "<its own path>.ran" when it runs.
#include "ServiceTestSupport.h"

#if ! JUCE_WINDOWS
 #include <unistd.h>
#endif

namespace tl::test
{
namespace
{
using CheckState = UpdateService::CheckState;
using DownloadState = UpdateService::DownloadState;

class InstallerDownload : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        TL_REQUIRE_HTTPS_FIXTURES();
    }

    // A service that has checked the named feed and found an update.
    std::unique_ptr<UpdateService> checkedService (const juce::String& feedName)
    {
        auto service = makeServiceForFeed (feedName);
        checkAndWait (*service);
        EXPECT_EQ (service->checkState, CheckState::updateAvailable) << service->checkError;
        return service;
    }

    juce::Array<juce::File> filesLeft() const
    {
        return downloads.findChildFiles (juce::File::findFiles, false, "*");
    }
};

struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

TEST_F (InstallerDownload, VerifiedDownloadBecomesTheInstallerAndStarts)
{
    auto service = checkedService ("newer");
    ChangeCounter changes;
    service->addChangeListener (&changes);
    ASSERT_TRUE (service->canInstallInApp());
    EXPECT_EQ (service->installerFile(), downloads.getChildFile ("Tavorline-0.2.0-win.exe"));
    EXPECT_EQ (service->installerFile().getParentDirectory(), service->downloadFolder());

    downloadAndWait (*service);
    ASSERT_EQ (service->downloadState, DownloadState::ready) << service->downloadError;
    EXPECT_EQ (service->downloadProgress(), 1.0);
    EXPECT_EQ (service->downloadedVersion, "0.2.0");
    EXPECT_EQ (update::fileSha256 (service->installerFile()), HttpsFixtures::installerSha256());
    EXPECT_EQ (filesLeft().size(), 1); // no partial file

    // A second click while the check runs does nothing; the start waits for the check.
    ASSERT_TRUE (service->launchInstaller());
    EXPECT_TRUE (service->isVerifyingInstaller());
    EXPECT_FALSE (service->launchInstaller());
    EXPECT_TRUE (launched.isEmpty());
    ASSERT_TRUE (pumpUntil ([&] { return ! service->isVerifyingInstaller(); }));
    EXPECT_EQ (service->downloadState, DownloadState::installerStarted);
    EXPECT_EQ (launched, juce::StringArray (service->installerFile().getFullPathName()));

    pumpFor (50);
    EXPECT_GE (changes.count, 3); // the start, the end of the download, the start of the installer
    service->removeChangeListener (&changes);
}

// Hashing a large file takes a while: the check of an installer already present runs on the
// download thread, and the message thread returns at once.
TEST_F (InstallerDownload, AnInstallerAlreadyPresentIsCheckedOffTheMessageThread)
{
    ASSERT_TRUE (downloads.createDirectory());
    const auto present = downloads.getChildFile ("Tavorline-0.2.0-win.exe");
    {
        juce::FileOutputStream out (present);
        ASSERT_TRUE (out.openedOk());
        juce::MemoryBlock block (1 << 20, true);
        for (int i = 0; i < 64; ++i)
            out.write (block.getData(), block.getSize());
    }

    const auto hashStart = juce::Time::getMillisecondCounterHiRes();
    update::fileSha256 (present);
    const auto hashTime = juce::Time::getMillisecondCounterHiRes() - hashStart;

    auto service = checkedService ("newer");
    const auto start = juce::Time::getMillisecondCounterHiRes();
    service->startDownload();
    const auto callTime = juce::Time::getMillisecondCounterHiRes() - start;
    ASSERT_GT (hashTime, 200.0); // big enough that hashing here would show
    EXPECT_LT (callTime, 50.0) << "hashing takes " << hashTime << " ms";
    EXPECT_EQ (service->downloadState, DownloadState::downloading);

    ASSERT_TRUE (pumpUntil ([&] { return service->downloadState != DownloadState::downloading; }, 60000));
    EXPECT_EQ (service->downloadState, DownloadState::ready); // the wrong one was replaced
    EXPECT_EQ (update::fileSha256 (present), HttpsFixtures::installerSha256());
}

TEST_F (InstallerDownload, AnInstallerReplacedAfterItsCheckIsRefused)
{
    auto service = checkedService ("newer");
    downloadAndWait (*service);
    ASSERT_EQ (service->downloadState, DownloadState::ready);

    ASSERT_TRUE (service->installerFile().replaceWithText ("something else"));
    ASSERT_TRUE (service->launchInstaller()); // the check starts; it finds the change
    ASSERT_TRUE (pumpUntil ([&] { return ! service->isVerifyingInstaller(); }));
    EXPECT_EQ (service->downloadState, DownloadState::failed);
    EXPECT_EQ (service->downloadError, "The installer changed after it was downloaded. Download it again.");
    EXPECT_TRUE (launched.isEmpty());

    // Without a verified download there is nothing to start at all.
    EXPECT_FALSE (service->launchInstaller());
    EXPECT_EQ (service->downloadError, "The installer changed after it was downloaded. Download it again.");
}

TEST_F (InstallerDownload, AStartTheSystemRefusesNamesTheFolder)
{
    launchSucceeds = false;
    auto service = checkedService ("newer");
    downloadAndWait (*service);
    ASSERT_TRUE (service->launchInstaller());
    ASSERT_TRUE (pumpUntil ([&] { return ! service->isVerifyingInstaller(); }));
    EXPECT_EQ (service->downloadState, DownloadState::failed);
    EXPECT_EQ (service->downloadError, "Windows didn't start the installer. You'll find it in " + downloads.getFullPathName());
}

TEST_F (InstallerDownload, AVerifiedInstallerAlreadyPresentNeedsNoRequest)
{
    ASSERT_TRUE (downloads.createDirectory());
    const auto bytes = HttpsFixtures::installerBytes();
    ASSERT_TRUE (downloads.getChildFile ("Tavorline-0.2.0-win.exe").replaceWithData (bytes.getData(), bytes.getSize()));

    auto service = checkedService ("newer");
    const auto requests = HttpsFixtures::requests ("/installer.exe");
    downloadAndWait (*service);
    EXPECT_EQ (service->downloadState, DownloadState::ready);
    EXPECT_EQ (HttpsFixtures::requests ("/installer.exe"), requests);

    // One with the wrong bytes is fetched again and replaced.
    ASSERT_TRUE (service->installerFile().replaceWithText ("stale"));
    downloadAndWait (*service);
    EXPECT_EQ (service->downloadState, DownloadState::ready);
    EXPECT_EQ (HttpsFixtures::requests ("/installer.exe"), requests + 1);
    EXPECT_EQ (update::fileSha256 (service->installerFile()), HttpsFixtures::installerSha256());
}

// Every refused download names its reason and leaves neither a partial file nor an installer.
TEST_F (InstallerDownload, RefusedDownloadsLeaveNoFiles)
{
    const struct
    {
        const char* feed;
        const char* error;
    } cases[] = {
        { "wrong-length", "The download has the wrong size." },                    // server 999, feed 1000
        { "longer-body", "The download is larger than expected." },                // 1001 bytes, no length
        { "short-body", "The download stopped before it finished. Try again." },   // ends at 999 of 1000
        { "huge-unsized", "The download is larger than expected." },               // length over 1 GiB
        { "wrong-hash", "The download didn't pass the safety check (checksum mismatch). Try again." },
        { "redirect-to-http", "Couldn't reach the download server. Check your internet connection." },
        { "redirect-loop", "Couldn't reach the download server. Check your internet connection." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.feed);
        auto service = checkedService (c.feed);
        downloadAndWait (*service);
        EXPECT_EQ (service->downloadState, DownloadState::failed);
        EXPECT_EQ (service->downloadError, c.error);
        EXPECT_TRUE (filesLeft().isEmpty());
    }

    // The refused redirect went nowhere near plain http; the loop stopped after five hops.
    EXPECT_EQ (HttpsFixtures::requests ("/loop"), 6);
}

TEST_F (InstallerDownload, RedirectsAreFollowedByHandToSecureAddresses)
{
    auto service = checkedService ("redirect-chain"); // 301 absolute path, 308 relative, 307 scheme-relative
    downloadAndWait (*service);
    EXPECT_EQ (service->downloadState, DownloadState::ready) << service->downloadError;
    EXPECT_EQ (update::fileSha256 (service->installerFile()), HttpsFixtures::installerSha256());
}

TEST_F (InstallerDownload, ReleasesWithoutAValidHashGoToTheBrowserOnly)
{
    for (auto* feed : { "no-hash", "short-hash" })
    {
        SCOPED_TRACE (feed);
        auto service = checkedService (feed);
        EXPECT_FALSE (service->canInstallInApp());
        const auto requests = HttpsFixtures::requests ("/installer.exe");
        service->startDownload();
        EXPECT_EQ (service->downloadState, DownloadState::none);
        pumpFor (200);
        EXPECT_EQ (HttpsFixtures::requests ("/installer.exe"), requests);

        browsed.clear();
        service->openDownloadInBrowser();
        EXPECT_EQ (browsed, juce::StringArray (HttpsFixtures::server() + "/installer.exe"));
    }
}

// Left to the platform, only Windows offers the installer: a Linux user sees the release, but
// neither an in-app download nor the Windows installer's address in the browser.
TEST_F (InstallerDownload, OnlyWindowsOffersTheInstaller)
{
    auto setup = setupFor (HttpsFixtures::feedUrl ("newer"));
    setup.offersDownloads.reset();
    auto service = std::make_unique<UpdateService> (setup);
    checkAndWait (*service);
    EXPECT_TRUE (service->isUpdateAvailable());
#if JUCE_WINDOWS
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    EXPECT_EQ (service->offersDownloads(), windows);
    EXPECT_EQ (service->canInstallInApp(), windows);
    service->openDownloadInBrowser();
    EXPECT_EQ (browsed.size(), windows ? 1 : 0);
#if ! JUCE_WINDOWS
    service->startDownload();
    EXPECT_EQ (service->downloadState, DownloadState::none);
    EXPECT_FALSE (service->launchInstaller());
#endif
}

TEST_F (InstallerDownload, CancelAndDestructionStopTheDownloadAndLeaveNoFiles)
{
    auto service = checkedService ("slow");
    service->startDownload();
    ASSERT_EQ (service->downloadState, DownloadState::downloading);
    service->startDownload(); // a second start while downloading does nothing
    ASSERT_TRUE (pumpUntil ([&] { return service->downloadProgress() > 0.0; }));
    EXPECT_LT (service->downloadProgress(), 1.0);

    const auto start = juce::Time::getMillisecondCounter();
    service->cancelDownload();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);
    EXPECT_EQ (service->downloadState, DownloadState::none);
    EXPECT_TRUE (filesLeft().isEmpty());

    // The service's destruction during a download ends it within the waits as well.
    service->startDownload();
    ASSERT_TRUE (pumpUntil ([&] { return service->downloadProgress() > 0.0; }));
    const auto stop = juce::Time::getMillisecondCounter();
    service.reset();
    EXPECT_LT (juce::Time::getMillisecondCounter() - stop, 5000u);
    EXPECT_TRUE (filesLeft().isEmpty());
}

TEST_F (InstallerDownload, OldInstallersGoAtConstructionNewerOnesAndFoldersStay)
{
    ASSERT_TRUE (downloads.createDirectory());
    const struct
    {
        const char* name;
        bool stays;
    } entries[] = {
        { "Tavorline-0.1.0-win.exe", false },
        { "Tavorline-0.1.1-win.exe", false },
        { "Tavorline-0.1.1-win.part", false },
        { "Tavorline-0.0.9", false },
        { "Tavorline-0.2.0-win.exe", true },
        { "Tavorline-0.2.0-win.part", true },
        { "Tavorline-1.0-beta-win.exe", true },
        { "notes.txt", true },
    };
    for (auto& e : entries)
        ASSERT_TRUE (downloads.getChildFile (e.name).replaceWithText ("x"));
    ASSERT_TRUE (downloads.getChildFile ("Tavorline-0.0.1").getChildFile ("inner").create());

    auto service = makeServiceForFeed ("newer");
    for (auto& e : entries)
        EXPECT_EQ (downloads.getChildFile (e.name).existsAsFile(), e.stays) << e.name;
    EXPECT_TRUE (downloads.getChildFile ("Tavorline-0.0.1").isDirectory());
}

TEST_F (InstallerDownload, InstallerNamesStayInTheDownloadFolder)
{
    auto service = checkedService ("newer");
    for (auto* version : { "../../evil", "..", "a/b", "a\\b", "C:x" })
    {
        service->currentRelease.version = version;
        const auto file = service->installerFile();
        EXPECT_TRUE (file == juce::File() || file.getParentDirectory() == service->downloadFolder()) << version;
    }
}

#if ! JUCE_WINDOWS
// A download folder that isn't this user's own real folder is never used: a link, or (when the
// tests run as root, as CI does) a folder owned by another user.
TEST_F (InstallerDownload, ADownloadFolderOfSomeoneElseIsRefused)
{
    const auto elsewhere = root.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (downloads, true));
    {
        auto service = checkedService ("newer");
        downloadAndWait (*service);
        EXPECT_EQ (service->downloadState, DownloadState::failed);
        EXPECT_EQ (service->downloadError, "Couldn't create the download folder.");
        EXPECT_TRUE (elsewhere.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
    }

    if (geteuid() != 0)
        return;

    ASSERT_TRUE (downloads.deleteFile());
    ASSERT_TRUE (downloads.createDirectory());
    const auto stale = downloads.getChildFile ("Tavorline-0.1.0-win.exe");
    ASSERT_TRUE (stale.replaceWithText ("someone's"));
    if (chown (downloads.getFullPathName().toRawUTF8(), 65534, 65534) != 0)
        return; // a user namespace without that user: only the link case runs
    auto service = checkedService ("newer");
    EXPECT_TRUE (stale.existsAsFile()); // no clean-up in someone else's folder
    downloadAndWait (*service);
    EXPECT_EQ (service->downloadError, "Couldn't create the download folder.");
    EXPECT_FALSE (service->installerFile().exists());
}
#endif

// The real start: no shell between the service and the program, so a folder with spaces and
// "$" starts exactly the downloaded program, with no arguments.
TEST_F (InstallerDownload, TheDownloadedProgramStartsWithNoShell)
{
    downloads = root.getChildFile ("Up $HOME dates $(touch x)");
    auto setup = setupFor (HttpsFixtures::feedUrl ("newer"));
    setup.launcher = nullptr; // the platform's own start
    auto service = std::make_unique<UpdateService> (setup);
    checkAndWait (*service);
    downloadAndWait (*service);
    ASSERT_EQ (service->downloadState, DownloadState::ready) << service->downloadError;

    const auto installer = service->installerFile();
    EXPECT_EQ (installer.getParentDirectory(), downloads);
#if ! JUCE_WINDOWS
    ASSERT_TRUE (installer.setExecutePermission (true)); // the feed's installer is a Windows program
#endif

    ASSERT_TRUE (service->launchInstaller());
    ASSERT_TRUE (pumpUntil ([&] { return ! service->isVerifyingInstaller(); }));
    EXPECT_EQ (service->downloadState, DownloadState::installerStarted) << service->downloadError;

    const auto marker = installer.getSiblingFile (installer.getFileName() + ".ran");
    ASSERT_TRUE (pumpUntil ([&] { return marker.existsAsFile(); }, 20000));
    pumpFor (200);
    EXPECT_EQ (marker.loadFileAsString().trim(), "0"); // no arguments
    EXPECT_FALSE (juce::File::getCurrentWorkingDirectory().getChildFile ("x").exists());
}

} // namespace
} // namespace tl::test
