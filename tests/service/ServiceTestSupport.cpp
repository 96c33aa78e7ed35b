#include "ServiceTestSupport.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of its dispatch loop, which this build's options don't expose.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tl::test
{

bool HttpsFixtures::available()
{
    return server().isNotEmpty() && folder().getChildFile ("key.txt").existsAsFile();
}

juce::String HttpsFixtures::server()
{
    return juce::SystemStats::getEnvironmentVariable ("TAVORLINE_TEST_SERVER", {});
}

juce::File HttpsFixtures::folder()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("TAVORLINE_TEST_FIXTURES", {});
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::String HttpsFixtures::keyText()
{
    return folder().getChildFile ("key.txt").loadFileAsString().trim();
}

juce::MemoryBlock HttpsFixtures::installerBytes()
{
    juce::MemoryBlock bytes;
    folder().getChildFile ("installer.bin").loadFileAsData (bytes);
    return bytes;
}

juce::String HttpsFixtures::installerSha256()
{
    return juce::SHA256 (folder().getChildFile ("installer.bin")).toHexString();
}

int HttpsFixtures::stallingPort (const juce::String& name)
{
    return folder().getChildFile (name + ".port").loadFileAsString().trim().getIntValue();
}

int HttpsFixtures::requests (const juce::String& path)
{
    juce::StringArray lines;
    lines.addLines (folder().getChildFile ("requests.log").loadFileAsString());
    int count = 0;
    for (auto& line : lines)
        if (line.trim() == path)
            ++count;
    return count;
}

juce::String HttpsFixtures::refusingServer (const juce::String& kind)
{
    return juce::SystemStats::getEnvironmentVariable ("TAVORLINE_TEST_SERVER_" + kind.toUpperCase().replaceCharacter ('-', '_'), {});
}

int HttpsFixtures::requestsAt (const juce::String& kind)
{
    juce::StringArray lines;
    lines.addLines (folder().getChildFile ("requests-" + kind + ".log").loadFileAsString());
    lines.removeEmptyStrings();
    return lines.size();
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done() && juce::Time::getMillisecondCounter() < end)
    {
        juce::dispatchNextMessageOnSystemQueue (true);
        juce::Thread::sleep (2);
    }

    return done();
}

void pumpFor (int milliseconds)
{
    pumpUntil ([] { return false; }, milliseconds);
}

void ServiceTest::SetUp()
{
    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getNonexistentChildFile ("tavorline-service-test", "", false);
    settingsFolder = root.getChildFile ("settings");
    downloads = root.getChildFile ("downloads");
    ASSERT_TRUE (root.createDirectory());
}

void ServiceTest::TearDown()
{
    root.deleteRecursively();
}

UpdateService::TestSetup ServiceTest::setupFor (const juce::String& feedVariable)
{
    UpdateService::TestSetup setup;
    setup.keyText = HttpsFixtures::keyText();
    setup.settingsFolder = settingsFolder;
    setup.downloadFolder = downloads;
    setup.feedVariable = feedVariable;
    setup.offersDownloads = true; // the download path is the same code on every platform
    setup.launcher = [this] (const juce::File& file, juce::String&)
    {
        launched.add (file.getFullPathName());
        return launchSucceeds;
    };
    setup.browser = [this] (const juce::String& url)
    {
        browsed.add (url);
        return true;
    };
    return setup;
}

std::unique_ptr<UpdateService> ServiceTest::makeService (const juce::String& feedVariable)
{
    return std::make_unique<UpdateService> (setupFor (feedVariable));
}

void ServiceTest::checkAndWait (UpdateService& service)
{
    service.checkNow();
    ASSERT_TRUE (pumpUntil ([&] { return service.checkState != UpdateService::CheckState::checking; }));
}

void ServiceTest::downloadAndWait (UpdateService& service)
{
    service.startDownload();
    ASSERT_TRUE (pumpUntil ([&] { return service.downloadState != UpdateService::DownloadState::downloading; }));
}

} // namespace tl::test
