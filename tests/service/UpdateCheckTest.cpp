// The update service's checks, settings file and feed address rules, against the local HTTPS
// server and signed feeds of run-https-tests.sh.
#include "ServiceTestSupport.h"
#include "support/TempHome.h"
#include "support/UnwrittenFifo.h"

#include "platform/Platform.h"
#include "update/UpdateSettings.h"

#include <string>
#include <vector>

#if JUCE_WINDOWS
 #include <thread>
#endif

namespace tl::test
{
namespace
{
using update::UpdateService;
using CheckState = UpdateService::CheckState;
using DownloadState = UpdateService::DownloadState;

constexpr juce::int64 hourMs = 3600000;

juce::StringPairArray storedSettings (const juce::File& folder)
{
    return update::readSettingsFile (update::settingsFileIn (folder));
}

juce::int64 storedLastCheck (const juce::File& folder)
{
    return storedSettings (folder)["updateLastCheck"].getLargeIntValue();
}

void storeSettings (const juce::File& folder, const juce::StringPairArray& values)
{
    ASSERT_TRUE (update::writeSettingsFile (update::settingsFileIn (folder), values));
}

class UpdateCheck : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        TL_REQUIRE_HTTPS_FIXTURES();
    }
};

TEST_F (UpdateCheck, NewerFeedIsOfferedCachedAndNotFetchedAgainWithinADay)
{
    const auto before = juce::Time::currentTimeMillis();
    const auto requestsBefore = HttpsFixtures::requests ("/feed/newer.json");
    {
        auto service = makeServiceForFeed ("newer");
        ASSERT_TRUE (service->enabled);
        EXPECT_TRUE (service->isAutoCheck()); // a fresh installation checks daily
        service->autoCheckIfDue();
        ASSERT_TRUE (pumpUntil ([&] { return service->checkState != CheckState::checking; }));

        EXPECT_EQ (service->checkState, CheckState::updateAvailable);
        EXPECT_TRUE (service->isUpdateAvailable());
        EXPECT_EQ (service->currentRelease.version, "0.2.0");
        EXPECT_FALSE (service->manualCheck);
    }
    EXPECT_EQ (HttpsFixtures::requests ("/feed/newer.json"), requestsBefore + 1);

    const auto stored = storedSettings (settingsFolder);
    EXPECT_EQ (stored["updateCachedFeed"], HttpsFixtures::folder().getChildFile ("feed/newer.json").loadFileAsString());
    EXPECT_GE (stored["updateLastCheck"].getLargeIntValue(), before);
    EXPECT_LE (stored["updateLastCheck"].getLargeIntValue(), juce::Time::currentTimeMillis());

    // The next editor within 24 hours: the cache, and no request.
    auto next = makeServiceForFeed ("newer");
    EXPECT_EQ (next->checkState, CheckState::updateAvailable); // from the cache at construction
    next->autoCheckIfDue();
    EXPECT_FALSE (next->isThreadRunning());
    pumpFor (300);
    EXPECT_EQ (HttpsFixtures::requests ("/feed/newer.json"), requestsBefore + 1);
    EXPECT_EQ (next->currentRelease.version, "0.2.0");
    EXPECT_TRUE (next->isUpdateAvailable());
}

TEST_F (UpdateCheck, AutomaticCheckIsDueAgainAfterADayAndOffWhenSwitchedOff)
{
    juce::StringPairArray values (false);
    values.set ("updateLastCheck", juce::String (juce::Time::currentTimeMillis() - 25 * hourMs));
    storeSettings (settingsFolder, values);

    auto service = makeServiceForFeed ("equal");
    service->setAutoCheck (false);
    EXPECT_EQ (storedSettings (settingsFolder)["updateAutoCheck"], "0");
    const auto requests = HttpsFixtures::requests ("/feed/equal.json");
    service->autoCheckIfDue();
    EXPECT_EQ (service->checkState, CheckState::idle);

    service->setAutoCheck (true);
    service->autoCheckIfDue();
    ASSERT_TRUE (pumpUntil ([&] { return service->checkState != CheckState::checking; }));
    EXPECT_EQ (HttpsFixtures::requests ("/feed/equal.json"), requests + 1);
}

// Every way a check can fail keeps the cached feed and the release, and marks the check as
// done 23 hours ago: the cache serves the next hour, then a check is due again.
TEST_F (UpdateCheck, FailedChecksKeepTheCacheAndAreDueAgainAfterAnHour)
{
    const juce::String unreadable = "The update information couldn't be read.";
    const juce::String unreachable = "Couldn't reach the update server. Check your internet connection.";
    const struct
    {
        const char* address;
        juce::String error;
    } cases[] = {
        { "/feed/tampered.json", unreadable },
        { "/feed/foreign.json", unreadable },
        { "/feed/shell-version.json", unreadable }, // "0.2.0-a$(touch x)": refused by the version rules
        { "/brackets.json", unreadable },            // 64 KiB of "["
        { "/truncated.json", unreadable },
        { "/bad-utf8.json", unreadable },
        { "/status-503", "The update server answered with error 503." },
        { "/missing.json", "The update server answered with error 404." },
        { "/feed-to-http", unreachable },            // a redirect to plain http is not followed
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        settingsFolder.deleteRecursively();

        {
            auto good = makeServiceForFeed ("newer");
            checkAndWait (*good);
            ASSERT_EQ (good->checkState, CheckState::updateAvailable);
        }
        const auto cached = storedSettings (settingsFolder)["updateCachedFeed"];

        const auto before = juce::Time::currentTimeMillis();
        auto service = makeService (HttpsFixtures::server() + c.address);
        checkAndWait (*service);
        EXPECT_EQ (service->checkState, CheckState::failed);
        EXPECT_EQ (service->checkError, c.error);
        EXPECT_EQ (service->currentRelease.version, "0.2.0"); // the cached release stays
        EXPECT_EQ (storedSettings (settingsFolder)["updateCachedFeed"], cached);

        const auto last = storedLastCheck (settingsFolder);
        EXPECT_GE (last, before - 23 * hourMs);
        EXPECT_LE (last, juce::Time::currentTimeMillis() - 23 * hourMs);
    }

    // Half an hour later the cache serves; an hour later a check is due.
    const auto requests = HttpsFixtures::requests ("/feed-to-http");
    auto values = storedSettings (settingsFolder);
    values.set ("updateLastCheck", juce::String (juce::Time::currentTimeMillis() - 23 * hourMs - hourMs / 2));
    storeSettings (settingsFolder, values);
    {
        auto service = makeService (HttpsFixtures::server() + "/feed-to-http");
        service->autoCheckIfDue();
        EXPECT_FALSE (service->isThreadRunning());
        EXPECT_EQ (service->checkState, CheckState::updateAvailable);
    }
    values.set ("updateLastCheck", juce::String (juce::Time::currentTimeMillis() - 24 * hourMs));
    storeSettings (settingsFolder, values);
    auto service = makeService (HttpsFixtures::server() + "/feed-to-http");
    service->autoCheckIfDue();
    ASSERT_TRUE (pumpUntil ([&] { return service->checkState != CheckState::checking; }));
    EXPECT_EQ (HttpsFixtures::requests ("/feed-to-http"), requests + 1);
}

TEST_F (UpdateCheck, OlderEqualAndHotfixVersionsAreUpToDateAndOfferNoDownload)
{
    for (auto* feed : { "older", "equal", "hotfix" })
    {
        SCOPED_TRACE (feed);
        settingsFolder.deleteRecursively();
        auto service = makeServiceForFeed (feed);
        checkAndWait (*service);
        EXPECT_EQ (service->checkState, CheckState::upToDate);
        EXPECT_FALSE (service->isUpdateAvailable());
        EXPECT_TRUE (storedSettings (settingsFolder)["updateCachedFeed"].isNotEmpty()); // still cached

        // No rollback: neither a download nor a start.
        const auto installerRequests = HttpsFixtures::requests ("/installer.exe");
        service->startDownload();
        EXPECT_EQ (service->downloadState, DownloadState::none);
        EXPECT_FALSE (service->launchInstaller());
        pumpFor (200);
        EXPECT_EQ (HttpsFixtures::requests ("/installer.exe"), installerRequests);
    }
}

TEST_F (UpdateCheck, SkippedVersionStaysHiddenUntilAManualCheckButCriticalCannotBeSkipped)
{
    {
        auto service = makeServiceForFeed ("newer");
        checkAndWait (*service);
        service->skipVersion();
        EXPECT_EQ (service->checkState, CheckState::idle);
        EXPECT_FALSE (service->isUpdateAvailable());
        EXPECT_EQ (storedSettings (settingsFolder)["updateSkippedVersion"], "0.2.0");
    }
    {
        // An automatic check that finds it again keeps it skipped.
        auto values = storedSettings (settingsFolder);
        values.set ("updateLastCheck", "0");
        storeSettings (settingsFolder, values);
        auto service = makeServiceForFeed ("newer");
        EXPECT_FALSE (service->isUpdateAvailable());
        service->autoCheckIfDue();
        ASSERT_TRUE (pumpUntil ([&] { return service->checkState != CheckState::checking; }));
        EXPECT_FALSE (service->isUpdateAvailable());
        EXPECT_EQ (storedSettings (settingsFolder)["updateSkippedVersion"], "0.2.0");

        // A newer version than the skipped one is offered.
        auto newer = makeServiceForFeed ("newer-030");
        checkAndWait (*newer);
        EXPECT_TRUE (newer->isUpdateAvailable());
    }
    {
        // Asking by hand un-skips it.
        auto service = makeServiceForFeed ("newer");
        checkAndWait (*service);
        EXPECT_TRUE (service->isUpdateAvailable());
        EXPECT_FALSE (storedSettings (settingsFolder).containsKey ("updateSkippedVersion"));
    }
    {
        auto service = makeServiceForFeed ("critical");
        checkAndWait (*service);
        service->skipVersion();
        EXPECT_TRUE (service->isUpdateAvailable());
        EXPECT_EQ (service->checkState, CheckState::updateAvailable);
        EXPECT_FALSE (storedSettings (settingsFolder).containsKey ("updateSkippedVersion"));
    }
}

// TAVORLINE_UPDATE_FEED: every accepted form reads its feed; everything else switches the
// service off, and an off service writes no settings file and deletes nothing.
TEST_F (UpdateCheck, FeedVariableRows)
{
    const auto feedFile = HttpsFixtures::folder().getChildFile ("feed/newer.json");
    const bool hasDefault = UpdateService::defaultFeedAddress().isNotEmpty(); // a build that names a server
    const struct
    {
        juce::String value;
        bool enabled;
    } rows[] = {
        { feedFile.getFullPathName(), true },                      // an absolute path
        { juce::URL (feedFile).toString (false), true },           // a file URL
        { HttpsFixtures::feedUrl ("newer"), true },                // https
        { "  " + HttpsFixtures::feedUrl ("newer") + "  ", true },  // trimmed
        { "HTTPS://127.0.0.1:1/x", true },                         // the scheme in any case
        { "", hasDefault },                                        // the default address
        { "   ", hasDefault },
        { "https://", false },
        { "http://127.0.0.1/update.json", false },
        { "ftp://127.0.0.1/update.json", false },
        { "relative/update.json", false },
        { "https://127.0.0.1/<feed>", false },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        root.deleteRecursively();
        ASSERT_TRUE (downloads.createDirectory());
        const auto stale = downloads.getChildFile ("Tavorline-0.1.0-win.exe");
        ASSERT_TRUE (stale.replaceWithText ("old"));

        auto service = makeService (row.value);
        EXPECT_EQ (service->enabled, row.enabled);

        if (! row.enabled)
        {
            EXPECT_EQ (service->settingsFile, nullptr);
            EXPECT_FALSE (service->isAutoCheck());
            service->checkNow();
            service->autoCheckIfDue();
            service->setAutoCheck (false);
            service->skipVersion();
            EXPECT_EQ (service->checkState, CheckState::idle);
            EXPECT_FALSE (service->isThreadRunning());
            service.reset();
            EXPECT_FALSE (settingsFolder.exists());
            EXPECT_TRUE (stale.existsAsFile());
            continue;
        }

        EXPECT_FALSE (stale.existsAsFile());

        if (row.value.startsWith ("HTTPS://127.0.0.1:1") || row.value.trim().isEmpty())
        {
            EXPECT_EQ (service->feedUrl.toString (false),
                       row.value.trim().isEmpty() ? UpdateService::defaultFeedAddress() : row.value);
            continue; // nothing to ask there
        }

        checkAndWait (*service);
        EXPECT_EQ (service->checkState, CheckState::updateAvailable) << service->checkError;
    }

    // The variable itself, as the shipped service reads it.
    {
        setEnvironment ("TAVORLINE_UPDATE_FEED", " " + HttpsFixtures::feedUrl ("older") + " ");
        auto setup = setupFor ({});
        setup.feedVariable.reset();
        auto service = std::make_unique<UpdateService> (setup);
        setEnvironment ("TAVORLINE_UPDATE_FEED", {});
        ASSERT_TRUE (service->enabled);
        EXPECT_EQ (service->feedUrl.toString (false), HttpsFixtures::feedUrl ("older"));
        setEnvironment ("TAVORLINE_UPDATE_FEED", "gopher://127.0.0.1/");
        EXPECT_FALSE (UpdateService (setup).enabled);
        setEnvironment ("TAVORLINE_UPDATE_FEED", {});
    }

    auto missing = makeService (root.getChildFile ("no such feed.json").getFullPathName());
    checkAndWait (*missing);
    EXPECT_EQ (missing->checkError, "The update feed file couldn't be read.");
}

#if ! JUCE_WINDOWS
// A FIFO as the feed or the settings file would hold its reader in open() until some writer
// came: the check thread past any cancel, the service's construction on the message thread for
// good. Neither waits: the feed reads as unreadable, the settings as empty, and the next write
// puts a regular file in the FIFO's place.
TEST_F (UpdateCheck, AFeedOrSettingsFileThatIsNoRegularFileIsRefusedWithoutWaiting)
{
    const auto fifoFeed = root.getChildFile ("fifo.json");
    UnwrittenFifo fifo (fifoFeed);
    ASSERT_TRUE (fifo.wasMade());
    const auto emptyFeed = root.getChildFile ("empty.json");
    ASSERT_TRUE (emptyFeed.create().wasOk());

    for (auto& feed : { fifoFeed, root, emptyFeed, root.getChildFile ("missing.json") })
    {
        SCOPED_TRACE (feed.getFullPathName());
        auto service = makeService (feed.getFullPathName());
        checkAndWait (*service);
        EXPECT_EQ (service->checkState, CheckState::failed);
        EXPECT_EQ (service->checkError, "The update feed file couldn't be read.");
    }
    EXPECT_FALSE (fifo.wasReleased()) << "the check waited in open() for a writer";

    settingsFolder.deleteRecursively(); // the failed checks above wrote their time there
    ASSERT_TRUE (settingsFolder.createDirectory());
    {
        UnwrittenFifo settings (update::settingsFileIn (settingsFolder));
        ASSERT_TRUE (settings.wasMade());
        auto service = makeServiceForFeed ("newer");
        EXPECT_TRUE (service->isAutoCheck());
        service->setAutoCheck (false); // reads the file again before it writes
        EXPECT_FALSE (settings.wasReleased()) << "the settings were read by waiting in open() for a writer";
    }
    EXPECT_TRUE (update::settingsFileIn (settingsFolder).existsAsFile());
    EXPECT_EQ (storedSettings (settingsFolder)["updateAutoCheck"], "0");
}
#endif

// The settings file is read whole up to 4 MiB; a larger one counts as empty.
TEST_F (UpdateCheck, ASettingsFileOverItsSizeBoundReadsAsEmpty)
{
    const std::string document = "<PROPERTIES><VALUE name=\"updateAutoCheck\" val=\"0\"/></PROPERTIES>";
    const struct
    {
        size_t padding;
        juce::String stored;
    } rows[] = {
        { 1000, "0" },
        { 4 * 1024 * 1024 - document.size(), "0" },
        { 4 * 1024 * 1024 - document.size() + 1, "" },
    };

    for (auto& row : rows)
    {
        SCOPED_TRACE ((int) row.padding);
        const auto text = document + std::string (row.padding, '\n');
        const auto file = update::settingsFileIn (settingsFolder);
        ASSERT_TRUE (settingsFolder.createDirectory());
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        EXPECT_EQ (storedSettings (settingsFolder)["updateAutoCheck"], row.stored);
    }
}

// Another process's choice made between this one's load and its next write survives it.
TEST_F (UpdateCheck, WritesKeepWhatAnotherProcessChangedMeanwhile)
{
    auto first = makeServiceForFeed ("newer");
    auto second = makeServiceForFeed ("newer");
    EXPECT_TRUE (first->isAutoCheck());

    second->setAutoCheck (false);
    checkAndWait (*first); // writes the cached feed and the check time
    first->setAutoCheck (first->isAutoCheck());

    const auto stored = storedSettings (settingsFolder);
    EXPECT_EQ (stored["updateAutoCheck"], "0");
    EXPECT_TRUE (stored["updateCachedFeed"].isNotEmpty());
    EXPECT_FALSE (first->isAutoCheck()); // and this one now sees it too

    // A skip removed by a manual check elsewhere isn't written back.
    second->setAutoCheck (true);
    second->autoCheckIfDue(); // re-reads the file and takes the release from its cache
    ASSERT_EQ (second->currentRelease.version, "0.2.0");
    second->skipVersion();
    EXPECT_EQ (storedSettings (settingsFolder)["updateSkippedVersion"], "0.2.0");
    auto third = makeServiceForFeed ("newer");
    checkAndWait (*third);
    EXPECT_FALSE (storedSettings (settingsFolder).containsKey ("updateSkippedVersion"));
    second->setAutoCheck (false);
    EXPECT_FALSE (storedSettings (settingsFolder).containsKey ("updateSkippedVersion"));
}

// Holds the settings lock from elsewhere until released: another process on Linux, another
// thread on Windows (whose named mutex belongs to a thread).
class ForeignLockHolder
{
public:
    explicit ForeignLockHolder (const juce::File& settingsFolder)
    {
#if JUCE_WINDOWS
        holder = std::thread ([this, settingsFolder]
        {
            juce::InterProcessLock lock (platform::userLockName ("TavorlineSettings", settingsFolder));
            held = lock.enter (0);
            locked.signal();
            release.wait();
            if (held)
                lock.exit();
        });
        locked.wait (10000);
#else
        settingsFolder.createDirectory();
        const auto lockFile = platform::userLockName ("TavorlineSettings", settingsFolder);
        held = process.start (juce::StringArray { "python3", "-c",
                   "import fcntl, sys, time\n"
                   "f = open(sys.argv[1], 'a')\n"
                   "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                   "print('locked', flush=True)\n"
                   "time.sleep(60)\n",
                   lockFile });

        // It says so once it holds the lock (read a byte at a time: the read waits for a full buffer).
        juce::String said;
        while (held && ! said.contains ("locked"))
        {
            char c = 0;
            if (process.readProcessOutput (&c, 1) != 1)
                held = false;
            else
                said += juce::String::charToString ((juce::juce_wchar) (unsigned char) c);
        }
#endif
    }

    ~ForeignLockHolder()
    {
#if JUCE_WINDOWS
        release.signal();
        holder.join();
#else
        process.kill();
        process.waitForProcessToFinish (5000);
#endif
    }

    bool isHeld() const { return held; }

private:
    bool held = false;
#if JUCE_WINDOWS
    std::thread holder;
    juce::WaitableEvent locked, release;
#else
    juce::ChildProcess process;
#endif
};

TEST_F (UpdateCheck, ASettingsLockHeldElsewhereDelaysButNeverHangs)
{
    auto setup = setupFor (HttpsFixtures::feedUrl ("newer"));
    setup.settingsLockWaitMs = 300;

    {
        ForeignLockHolder foreign (settingsFolder);
        ASSERT_TRUE (foreign.isHeld());

        const auto start = juce::Time::getMillisecondCounter();
        auto service = std::make_unique<UpdateService> (setup);
        service->autoCheckIfDue();
        service->setAutoCheck (false);  // kept in memory while the lock is out of reach
        EXPECT_FALSE (service->isAutoCheck());
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 3000u);
        EXPECT_FALSE (update::settingsFileIn (settingsFolder).existsAsFile());

        ASSERT_TRUE (pumpUntil ([&] { return service->checkState != CheckState::checking; }));
        service.reset(); // its last save is skipped too, within the wait
        EXPECT_LT (juce::Time::getMillisecondCounter() - start, 30000u);
    }

    // Once the lock is free, writes reach the file again.
    auto service = std::make_unique<UpdateService> (setup);
    service->setAutoCheck (false);
    EXPECT_EQ (storedSettings (settingsFolder)["updateAutoCheck"], "0");
}

// A damaged or hostile settings file counts as empty: defaults, no crash, and a sound file
// at the next write.
TEST_F (UpdateCheck, DamagedSettingsFilesReadAsEmpty)
{
    // Raw bytes: some of these aren't UTF-8.
    std::vector<std::string> files = {
        "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
        "<PROPERTIES><VALUE name=\"updateAutoCheck\" val=\"&b;\"/></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"updateAutoCheck\" val=\"0\"/>",
        std::string ("PROP\x01\x00\x00\x00\x0fupdateAutoCheck\x00\x010\x00", 25),
        "<PROPERTIES><VALUE name=\"updateAutoCheck\" val=\"0\xc0\xaf\"/></PROPERTIES>",
        "",
    };
    std::string deep = "<PROPERTIES>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    files.push_back (deep);

    for (size_t i = 0; i < files.size(); ++i)
    {
        SCOPED_TRACE (i);
        settingsFolder.deleteRecursively();
        ASSERT_TRUE (settingsFolder.createDirectory());
        const auto file = update::settingsFileIn (settingsFolder);
        ASSERT_TRUE (file.replaceWithData (files[i].data(), files[i].size()));

        auto service = makeServiceForFeed ("newer");
        EXPECT_TRUE (service->isAutoCheck());
        EXPECT_EQ (service->checkState, CheckState::idle);
        service->setAutoCheck (false);

        const auto document = juce::parseXMLIfTagMatches (file, "PROPERTIES");
        ASSERT_NE (document, nullptr);
        EXPECT_EQ (storedSettings (settingsFolder)["updateAutoCheck"], "0");
    }

    // A cached feed of 64 KiB of "[" is no feed.
    juce::StringPairArray values (false);
    values.set ("updateCachedFeed", juce::String::repeatedString ("[", 65536));
    values.set ("updateLastCheck", juce::String (juce::Time::currentTimeMillis()));
    storeSettings (settingsFolder, values);
    auto service = makeServiceForFeed ("newer");
    service->autoCheckIfDue();
    EXPECT_TRUE (service->currentRelease.version.isEmpty());
    EXPECT_EQ (service->checkState, CheckState::idle);
}

TEST_F (UpdateCheck, SharedServiceIsOnePerProcessAndTestsCanPlaceTheirOwn)
{
    auto own = std::shared_ptr<UpdateService> (makeServiceForFeed ("newer"));
    update::installSharedUpdateService (own);
    EXPECT_EQ (update::sharedUpdateService(), own);
    EXPECT_EQ (update::sharedUpdateService(), update::sharedUpdateService());

    const std::weak_ptr<UpdateService> watched = own;
    own.reset();
    EXPECT_TRUE (watched.expired()); // the holder keeps no service alive

    // A new one after the last holder let go: the shipped form, off in a build without a server.
    auto first = update::sharedUpdateService();
    auto second = update::sharedUpdateService();
    EXPECT_EQ (first, second);
    EXPECT_NE (first.get(), nullptr);
}

} // namespace
} // namespace tl::test
