#pragma once

#include "update/UpdateService.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace tl::test
{

using update::UpdateService;

// The local HTTPS server and the feeds run-https-tests.sh made for this run.
struct HttpsFixtures
{
    static bool available();
    static juce::String server();                     // "https://127.0.0.1:port"
    static juce::File folder();
    static juce::String keyText();                    // the key the feeds are signed with
    static juce::String feedUrl (const juce::String& name) { return server() + "/feed/" + name + ".json"; }
    static juce::MemoryBlock installerBytes();
    static juce::String installerSha256();

    // The port of a listener that never answers (fixtures.py: stalling): "silent" accepts and
    // stays silent, "unaccepted" never accepts, "dns" is the name server; 0 when absent.
    static int stallingPort (const juce::String& name);

    // How often the server was asked for path so far.
    static int requests (const juce::String& path);

    // A server whose certificate must be refused ("untrusted", "other-name", "expired"), and how
    // many requests it was asked in all.
    static juce::String refusingServer (const juce::String& kind);
    static int requestsAt (const juce::String& kind);
};

// Delivers messages (async updates, timers, change messages) on this, the message thread, until
// done() holds or timeoutMs passes. Returns done().
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 20000);
void pumpFor (int milliseconds);

// Every service test gets its own settings and download folders, and a launcher and browser
// that only record what they were asked to start.
class ServiceTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    UpdateService::TestSetup setupFor (const juce::String& feedVariable);
    std::unique_ptr<UpdateService> makeService (const juce::String& feedVariable);
    std::unique_ptr<UpdateService> makeServiceForFeed (const juce::String& feedName)
    {
        return makeService (HttpsFixtures::feedUrl (feedName));
    }

    // Runs a manual check and waits for its result.
    static void checkAndWait (UpdateService& service);
    // Starts the download and waits until it is no longer running.
    static void downloadAndWait (UpdateService& service);

    juce::File root, settingsFolder, downloads;
    juce::StringArray launched, browsed;
    bool launchSucceeds = true;
};

#define TL_REQUIRE_HTTPS_FIXTURES()                                                             \
    if (! ::tl::test::HttpsFixtures::available())                                               \
        FAIL() << "run through tests/update/https/run-https-tests.sh (CTest: UpdateServiceOverHttps)"

} // namespace tl::test
