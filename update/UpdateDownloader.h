#pragma once

#include "UpdateService.h"

#include "platform/HttpGet.h"
#include "platform/Platform.h"

namespace tl::update
{

// Downloads one release's installer into its partial file, checks size and hash against the
// signed feed, and renames it to the installer file. Only the message thread creates, polls and
// deletes it; the service's own members are never touched here.
class UpdateService::Downloader : public juce::Thread
{
public:
    Downloader (const Release& releaseToFetch, const juce::File& installer, const juce::String& userAgentLine);
    ~Downloader() override;

    void run() override;

    std::atomic<juce::int64> received { 0 };
    std::atomic<juce::int64> expectedSize { 0 };
    std::atomic<bool> finished { false };
    juce::String error;  // read only after finished is seen

private:
    const Release release;
    const juce::File targetFile;
    const juce::String userAgent;
    juce::CriticalSection lock;
    platform::HttpGet* liveStream = nullptr;

    juce::String download();
    juce::File partialFile() const { return targetFile.withFileExtension (".part"); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Downloader)
};

// Checks the installer once more right before it starts, off the message thread. It keeps the
// file open, with writers, renames and deletes shut out where the system allows it, until it is
// deleted, which the service does only after the installer has been started.
class UpdateService::InstallerCheck : public juce::Thread
{
public:
    InstallerCheck (const juce::File& installer, const juce::String& expectedHash);
    ~InstallerCheck() override;

    void run() override;

    const juce::File file;
    std::atomic<bool> finished { false };
    bool verified = false;  // read only after finished is seen

private:
    const juce::String expected;
    std::unique_ptr<platform::ReadLockedFileStream> stream;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InstallerCheck)
};

} // namespace tl::update
