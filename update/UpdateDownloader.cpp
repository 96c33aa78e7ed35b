#include "UpdateDownloader.h"

#include "SecureRequest.h"
#include "StoppableHash.h"

namespace tl::update
{
namespace
{
constexpr juce::int64 maxDownloadBytes = 1073741824; // 1 GiB
constexpr int downloadTimeoutMs = 15000;
// Below this many bytes a second for the connect time-out's 15 seconds, the download gives up.
constexpr int lowSpeedBytesPerSecond = 100;
constexpr int readSize = 65536;
} // namespace

UpdateService::Downloader::Downloader (const Release& releaseToFetch, const juce::File& installer,
                                       const juce::String& userAgentLine)
    : juce::Thread ("Tavorline update download"),
      release (releaseToFetch),
      targetFile (installer),
      userAgent (userAgentLine)
{
}

UpdateService::Downloader::~Downloader()
{
    // The cancel ends every wait of the request at once; the thread is then waited for without
    // a time limit, since JUCE would kill it once one passed.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (lock);
        if (liveStream != nullptr)
            liveStream->cancel();
    }
    stopThread (-1);
}

void UpdateService::Downloader::run()
{
    auto message = download();

    // Covers cancelling as well as failing, so a later download starts from nothing.
    if (message.isNotEmpty())
        partialFile().deleteFile();

    error = message;
    finished = true;
}

juce::String UpdateService::Downloader::download()
{
    const auto folder = targetFile.getParentDirectory();

    if (! platform::ensurePrivateFolder (folder, true))
        return "Couldn't create the download folder.";

    // An installer already here (from an earlier run) that matches the feed needs no request.
    if (targetFile.existsAsFile())
    {
        const auto present = fileSha256Until (targetFile, *this);

        if (! present.has_value())
            return "Cancelled.";

        if (*present == release.sha256)
            return {};
    }

    std::unique_ptr<platform::HttpGet> stream;
    auto publish = [this] (platform::HttpGet* s)
    {
        const juce::ScopedLock sl (lock);
        liveStream = s;
    };

    // Whatever happens below, the stream is unpublished before it goes.
    struct Unpublish
    {
        std::function<void()> action;
        ~Unpublish() { action(); }
    } unpublish { [&] { publish (nullptr); stream.reset(); } };

    platform::HttpGet::Limits limits;
    limits.connectTimeoutMs = downloadTimeoutMs;
    limits.lowSpeedBytesPerSecond = lowSpeedBytesPerSecond;
    limits.lowSpeedSeconds = downloadTimeoutMs / 1000;

    const auto outcome = openSecureGet (release.url, userAgent, limits, *this, publish, stream);

    if (outcome == RequestOutcome::stopped)
        return "Cancelled.";

    if (outcome == RequestOutcome::unreachable)
        return "Couldn't reach the download server. Check your internet connection.";

    if (stream->getStatusCode() != 200)
        return "The download server answered with error " + juce::String (stream->getStatusCode()) + ".";

    const auto length = stream->getTotalLength();

    if (release.size > 0)
    {
        if (length > 0 && length != release.size)
            return "The download has the wrong size.";

        expectedSize = release.size;
    }
    else
    {
        expectedSize = length > 0 ? length : 0;
    }

    // Refused before the first byte is written.
    if (expectedSize > maxDownloadBytes)
        return "The download is larger than expected.";

    const auto partial = partialFile();
    partial.deleteFile();
    auto out = std::make_unique<juce::FileOutputStream> (partial, 16384);

    if (! out->openedOk())
        return "Couldn't write to " + folder.getFullPathName() + ".";

    juce::HeapBlock<char> buffer ((size_t) readSize);

    for (;;)
    {
        if (threadShouldExit())
            return "Cancelled.";

        // Whatever has arrived, up to the buffer: progress and the size limit follow every byte.
        const auto count = stream->read (buffer.get(), readSize);

        if (count <= 0)
        {
            out->flush();

            if (out->getStatus().failed())
                return "Couldn't save the download (is the disk full?).";

            out.reset();

            if (threadShouldExit())
                return "Cancelled.";

            if (stream->isError() || (release.size > 0 && received != release.size))
                return "The download stopped before it finished. Try again.";

            const auto hash = fileSha256Until (partial, *this);

            if (! hash.has_value())
                return "Cancelled.";

            if (*hash != release.sha256)
                return "The download didn't pass the safety check (checksum mismatch). Try again.";

            targetFile.deleteFile();

            if (! partial.moveFileTo (targetFile))
                return "Couldn't save the installer.";

            return {};
        }

        if (! out->write (buffer.get(), (size_t) count))
            return "Couldn't save the download (is the disk full?).";

        received += count;

        if (received > maxDownloadBytes || (release.size > 0 && received > release.size))
            return "The download is larger than expected.";
    }
}

UpdateService::InstallerCheck::InstallerCheck (const juce::File& installer, const juce::String& expectedHash)
    : juce::Thread ("Tavorline installer check"), file (installer), expected (expectedHash)
{
}

UpdateService::InstallerCheck::~InstallerCheck()
{
    // The hash stops between blocks once told to; never a kill.
    signalThreadShouldExit();
    stopThread (-1);
}

void UpdateService::InstallerCheck::run()
{
    // Kept in a member, so the file stays open after run() returns, until finishInstallerCheck has
    // called the launcher and deletes the check.
    stream = std::make_unique<platform::ReadLockedFileStream> (file);

    if (stream->openedOk())
    {
        const auto hash = sha256Until (*stream, *this);
        // A stopped hash has no value and counts as not verified.
        verified = hash.has_value() && *hash == expected;
    }

    finished = true;
}

} // namespace tl::update
