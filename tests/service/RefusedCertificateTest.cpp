// Certificates the update service must refuse: one from an authority the system doesn't trust,
// one for another name and one that has expired, each served by a listener of its own of
// run-https-tests.sh. Feed checks and installer downloads through them fail as unreachable,
// also when the trusted server redirects there, and the refused server is never asked
// anything: a request would mean the TLS session had been accepted.
#include "ServiceTestSupport.h"

namespace tl::test
{
namespace
{
using CheckState = UpdateService::CheckState;
using DownloadState = UpdateService::DownloadState;

class RefusedCertificate : public ServiceTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        ServiceTest::SetUp();
        TL_REQUIRE_HTTPS_FIXTURES();
        ASSERT_TRUE (HttpsFixtures::refusingServer (kind()).startsWith ("https://")) << kind();
    }

    juce::String kind() const { return GetParam(); }
};

TEST_P (RefusedCertificate, FeedChecksAreRefusedDirectlyAndAfterARedirect)
{
    const juce::String addresses[] = {
        HttpsFixtures::refusingServer (kind()) + "/feed/newer.json",
        HttpsFixtures::server() + "/to-" + kind() + "/feed/newer.json",
    };

    for (auto& address : addresses)
    {
        SCOPED_TRACE (address);
        auto service = makeService (address);
        checkAndWait (*service);
        EXPECT_EQ (service->checkState, CheckState::failed);
        EXPECT_EQ (service->checkError, "Couldn't reach the update server. Check your internet connection.");
        EXPECT_TRUE (service->currentRelease.version.isEmpty());
    }

    EXPECT_EQ (HttpsFixtures::requests ("/to-" + kind() + "/feed/newer.json"), 1); // the redirect was taken
    EXPECT_EQ (HttpsFixtures::requestsAt (kind()), 0);
}

TEST_P (RefusedCertificate, InstallerDownloadsAreRefusedDirectlyAndAfterARedirect)
{
    for (auto& feed : { "installer-on-" + kind(), "installer-via-" + kind() })
    {
        SCOPED_TRACE (feed);
        auto service = makeServiceForFeed (feed);
        checkAndWait (*service);
        ASSERT_EQ (service->checkState, CheckState::updateAvailable) << service->checkError;

        downloadAndWait (*service);
        EXPECT_EQ (service->downloadState, DownloadState::failed);
        EXPECT_EQ (service->downloadError, "Couldn't reach the download server. Check your internet connection.");
        EXPECT_FALSE (service->installerFile().exists());
        EXPECT_TRUE (downloads.findChildFiles (juce::File::findFiles, false, "*").isEmpty());
    }

    EXPECT_EQ (HttpsFixtures::requests ("/to-" + kind() + "/installer.exe"), 1);
    EXPECT_EQ (HttpsFixtures::requestsAt (kind()), 0);
}

INSTANTIATE_TEST_SUITE_P (Certificates, RefusedCertificate, ::testing::Values ("untrusted", "other-name", "expired"),
                          [] (const auto& info) { return juce::String (info.param).removeCharacters ("-").toStdString(); });

} // namespace
} // namespace tl::test
