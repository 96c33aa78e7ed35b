#pragma once

// What the update view tests share: a temporary folder with the service's settings, downloads
// and a feed file signed with a key made for this run, and services built on them.
#include "update/UpdateService.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tltest
{

struct RsaTestKey;

class UpdateViewsFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A release as the feed describes it.
    static tl::update::Release release (const juce::String& version);

    // Writes the signed feed for the release into feedFile; badSignature signs another text.
    void writeFeed (const tl::update::Release& r, bool badSignature = false);

    // A service on this test's folders and feed file. Opened addresses and started installers
    // are recorded in openedUrls and launchedInstallers; launchResult decides whether a start
    // works. With a launcher given, it starts installers instead.
    std::shared_ptr<tl::update::UpdateService> makeService (bool offersDownloads = false,
                                                            const juce::String& feedAddress = {});

    // Starts a manual check and runs the message loop until its result is in.
    static bool checkAndWait (tl::update::UpdateService& service);

    juce::File folder, settingsFolder, downloadFolder, feedFile;
    const RsaTestKey* key = nullptr;
    juce::StringArray openedUrls;
    juce::Array<juce::File> launchedInstallers;
    bool launchResult = true;
    std::function<bool (const juce::File&, juce::String&)> launcher;
};

} // namespace tltest
