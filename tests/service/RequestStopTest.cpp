// Stopping checks and downloads in every phase of a request that never goes on, and the time
// limits against servers that trickle. A thread that had to be killed takes the process with it,
// so each stop runs in a child process of its own (a death test): a crash or a slow stop fails
// there with its own message, and the other tests go on.

#include "ServiceTestSupport.h"

#include "update/UpdateSettings.h"

#include <cstdio>
#include <cstdlib>

namespace tl::test
{
namespace
{
using CheckState = UpdateService::CheckState;
using DownloadState = UpdateService::DownloadState;

// Destroying the service or cancelling a download returns within this, whatever the request waits for.
constexpr juce::uint32 stopBoundMs = 1000;

struct Phase
{
    const char* name;
    const char* listener;  // a stalling listener of fixtures.py, or "" for the HTTPS server
    const char* path;      // the feed's path there
    const char* downloadFeed;
    int msIntoPhase;       // how long the request waits there before it is stopped
};

void PrintTo (const Phase& phase, std::ostream* out)
{
    *out << phase.name;
}

// The handshake case is a window closed 1.5 s after it opened, against a server that takes the
// connection and never speaks.
const Phase phases[] = {
    { "NameLookup", "dns", "/update.json", "stall-dns", 500 },
    { "Connect", "unaccepted", "/update.json", "stall-unaccepted", 500 },
    { "TlsHandshake", "silent", "/update.json", "stall-silent", 1500 },
    { "FirstByte", "", "/stall-first-byte", "stall-first-byte", 500 },
    { "Transfer", "", "/stall-body", "stall-body", 500 },
};

juce::String addressFor (const Phase& phase)
{
    const juce::String listener (phase.listener);

    if (listener.isEmpty())
        return HttpsFixtures::server() + phase.path;

    if (listener == "dns")
        return "https://updates.tavorline.test" + juce::String (phase.path);

    return "https://127.0.0.1:" + juce::String (HttpsFixtures::stallingPort (listener)) + phase.path;
}

juce::uint32 millisecondsTaken (const std::function<void()>& action)
{
    const auto start = juce::Time::getMillisecondCounter();
    action();
    return juce::Time::getMillisecondCounter() - start;
}

// Runs scenario in a child process; its text (empty when all held) is the child's message.
#define TL_EXPECT_IN_CHILD(...)                                                                 \
    EXPECT_EXIT (                                                                               \
        {                                                                                       \
            const juce::String failure = (__VA_ARGS__)();                                        \
            std::fprintf (stderr, "%s\n", failure.toRawUTF8());                                 \
            std::fflush (nullptr);                                                              \
            std::_Exit (failure.isEmpty() ? 0 : 1);                                             \
        },                                                                                      \
        ::testing::ExitedWithCode (0), "")

class RequestStop : public ServiceTest,
                    public ::testing::WithParamInterface<Phase>
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        GTEST_FLAG_SET (death_test_style, "threadsafe");
    }

    bool phaseAvailable() const
    {
        const juce::String listener (GetParam().listener);
        return listener.isEmpty() || HttpsFixtures::stallingPort (listener) > 0;
    }

    int filesInDownloads() const
    {
        return downloads.findChildFiles (juce::File::findFiles, true).size();
    }
};

TEST_P (RequestStop, DestroyingTheServiceEndsAStalledCheckAtOnceAndHandsNothingOver)
{
    TL_REQUIRE_HTTPS_FIXTURES();
    if (! phaseAvailable())
        GTEST_SKIP() << "this run has no network namespace of its own, so no silent name server";

    TL_EXPECT_IN_CHILD ([&]() -> juce::String
    {
        auto service = makeService (addressFor (GetParam()));
        service->checkNow();
        pumpFor (GetParam().msIntoPhase);

        if (service->checkState != CheckState::checking)
            return "the check didn't wait in its phase: " + service->checkError;

        const auto taken = millisecondsTaken ([&] { service.reset(); });

        if (taken >= stopBoundMs)
            return "destruction took " + juce::String (taken) + " ms";

        // Nothing handed over: no result was stored either.
        if (update::settingsFileIn (settingsFolder).loadFileAsString().contains ("updateLastCheck"))
            return "the stopped check stored a result";

        return {};
    });
}

TEST_P (RequestStop, CancellingOrDestroyingEndsAStalledDownloadAtOnceAndLeavesNoFiles)
{
    TL_REQUIRE_HTTPS_FIXTURES();
    if (! phaseAvailable())
        GTEST_SKIP() << "this run has no network namespace of its own, so no silent name server";

    TL_EXPECT_IN_CHILD ([&]() -> juce::String
    {
        auto service = makeServiceForFeed (GetParam().downloadFeed);
        service->checkNow();
        pumpUntil ([&] { return service->checkState != CheckState::checking; });

        if (! service->canInstallInApp())
            return "the feed offers no download: " + service->checkError;

        for (const bool destroy : { false, true })
        {
            service->startDownload();
            pumpFor (GetParam().msIntoPhase);

            if (service->downloadState != DownloadState::downloading)
                return "the download didn't wait in its phase: " + service->downloadError;

            const auto taken = millisecondsTaken ([&] { destroy ? service.reset() : service->cancelDownload(); });

            if (taken >= stopBoundMs)
                return juce::String (destroy ? "destruction" : "the cancel") + " took " + juce::String (taken) + " ms";

            if (! destroy && service->downloadState != DownloadState::none)
                return "a cancelled download isn't none";

            if (filesInDownloads() != 0)
                return "a stopped download left files";
        }

        return {};
    });
}

INSTANTIATE_TEST_SUITE_P (EveryPhase, RequestStop, ::testing::ValuesIn (phases),
                          [] (const ::testing::TestParamInfo<Phase>& row) { return std::string (row.param.name); });

//==============================================================================
class TrickleTest : public ServiceTest
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        GTEST_FLAG_SET (death_test_style, "threadsafe");
    }
};

// 200 bytes a second stay above the low-speed limit; only the check's total time limit of
// 30 s ends it, with the no-connection text.
TEST_F (TrickleTest, ACheckEndsAtItsTotalTimeLimit)
{
    TL_REQUIRE_HTTPS_FIXTURES();

    TL_EXPECT_IN_CHILD ([&]() -> juce::String
    {
        auto service = makeService (HttpsFixtures::server() + "/trickle-feed");
        const auto taken = millisecondsTaken ([&]
        {
            service->checkNow();
            pumpUntil ([&] { return service->checkState != CheckState::checking; }, 45000);
        });

        if (service->checkState != CheckState::failed)
            return "the check didn't end within 45 s";

        if (taken < 29000 || taken > 35000)
            return "the check ended after " + juce::String (taken) + " ms";

        if (service->checkError != "Couldn't reach the update server. Check your internet connection.")
            return "message: " + service->checkError;

        return {};
    });
}

// 400 bytes a second with no length, and a feed size of 1000: each read gives what has come, so
// progress moves while it runs and the body is refused as soon as it passes the size, long
// before the server's 4000 bytes (10 s) end.
TEST_F (TrickleTest, ADownloadSeesBytesAsTheyComeAndRefusesTheExcessAtOnce)
{
    TL_REQUIRE_HTTPS_FIXTURES();

    TL_EXPECT_IN_CHILD ([&]() -> juce::String
    {
        auto service = makeServiceForFeed ("trickle-sized");
        service->checkNow();
        pumpUntil ([&] { return service->checkState != CheckState::checking; });

        int partsSeen = 0;  // progress strictly between 0 and 1
        const auto taken = millisecondsTaken ([&]
        {
            service->startDownload();
            pumpUntil ([&]
            {
                const auto progress = service->downloadProgress();
                if (service->downloadState == DownloadState::downloading && progress > 0.0 && progress < 1.0)
                    ++partsSeen;
                return service->downloadState != DownloadState::downloading;
            }, 30000);
        });

        if (service->downloadError != "The download is larger than expected.")
            return "message: " + service->downloadError;

        if (taken > 6000)
            return "refused after " + juce::String (taken) + " ms";

        if (partsSeen == 0)
            return "progress never moved while it ran";

        return {};
    });
}

// 50 bytes a second: below 100 bytes a second for 15 s the download gives up.
TEST_F (TrickleTest, ADownloadBelowTheLowSpeedLimitStops)
{
    TL_REQUIRE_HTTPS_FIXTURES();

    auto service = makeServiceForFeed ("trickle-slow");
    checkAndWait (*service);
    const auto taken = millisecondsTaken ([&]
    {
        service->startDownload();
        pumpUntil ([&] { return service->downloadState != DownloadState::downloading; }, 40000);
    });

    EXPECT_EQ (service->downloadState, DownloadState::failed);
    EXPECT_EQ (service->downloadError, "The download stopped before it finished. Try again.");
    EXPECT_GE (taken, 14000u);
    EXPECT_LE (taken, 25000u);
}

} // namespace
} // namespace tl::test
