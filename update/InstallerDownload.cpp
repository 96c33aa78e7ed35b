/*
 * Takes a release from offer to running installer, with downloadState recording how far it got.
 * startDownload leaves the fetching to a Downloader thread and launchInstaller leaves a second
 * hash check to an InstallerCheck thread; both start one shared timer. timerCallback polls the
 * finished flags of the two, collects their results and sends a change message. A download must
 * have reached ready before launchInstaller accepts it, and the launcher is called only once the
 * second check has passed.
 */
#include "UpdateDownloader.h"

namespace tl::update
{

juce::File UpdateService::downloadFolder() const
{
    return downloadFolderPath;
}

juce::File UpdateService::installerFile() const
{
    // createLegalFileName removes path separators, so a version text can't name another folder.
    const auto name = juce::File::createLegalFileName ("Tavorline-" + currentRelease.version + "-win.exe");
    const auto file = downloadFolderPath.getChildFile (name);

    // The installer is never anywhere but directly in the download folder.
    return file.getParentDirectory() == downloadFolderPath ? file : juce::File();
}

bool UpdateService::offersDownloads() const
{
    return downloadsOffered;
}

bool UpdateService::canInstallInApp() const
{
    // The hash is required because the downloaded bytes are compared with it. A release without
    // one can still be opened through openDownloadInBrowser.
    return downloadsOffered && isSha256Hex (currentRelease.sha256) && isSecureUrl (currentRelease.url);
}

bool UpdateService::isVerifyingInstaller() const
{
    return installerCheck != nullptr;
}

void UpdateService::startDownload()
{
    // Only for a newer release than this build (no rollback), and never during the last check.
    if (! isUpdateAvailable() || ! canInstallInApp() || downloadState == DownloadState::downloading
        || installerCheck != nullptr)
        return;

    const auto target = installerFile();

    if (target == juce::File())
        return;

    // launchInstaller compares this with currentRelease.version, so a file fetched for one release
    // isn't started for another.
    downloadedVersion = currentRelease.version;
    downloadError.clear();

    // The thread also finds an installer already present with the right hash: no request then.
    downloader.reset();
    downloader = std::make_unique<Downloader> (currentRelease, target, userAgentHeader());
    downloader->startThread (juce::Thread::Priority::background);
    downloadState = DownloadState::downloading;
    startTimer (100);
    sendChangeMessage();
}

void UpdateService::cancelDownload()
{
    // The timer also serves a running installer check: stopped here, it would never get to
    // finishInstallerCheck.
    if (installerCheck == nullptr)
        stopTimer();

    // The destructor stops the thread and waits for it, so this call can block for up to five
    // seconds.
    downloader.reset();
    downloadState = DownloadState::none;
    sendChangeMessage();
}

double UpdateService::downloadProgress() const
{
    if (downloadState == DownloadState::ready || downloadState == DownloadState::installerStarted)
        return 1.0;

    // -1 stands for an unknown share: no download, or a total size that isn't known (yet).
    if (downloader == nullptr || downloader->expectedSize <= 0)
        return -1.0;

    return juce::jlimit (0.0, 1.0, (double) downloader->received / (double) downloader->expectedSize);
}

// True means that the check has begun, not that the installer runs. The outcome shows in
// downloadState once timerCallback has seen the check finish.
bool UpdateService::launchInstaller()
{
    if (! isUpdateAvailable() || ! downloadsOffered || installerCheck != nullptr)
        return false;

    const auto file = installerFile();

    // Tests only that the offer is still the one downloaded; the file's content is left to the
    // check.
    if (downloadState != DownloadState::ready || currentRelease.version != downloadedVersion
        || file == juce::File() || ! isSha256Hex (currentRelease.sha256))
    {
        downloadState = DownloadState::failed;
        downloadError = "The installer changed after it was downloaded. Download it again.";
        sendChangeMessage();
        return false;
    }

    installerCheck = std::make_unique<InstallerCheck> (file, currentRelease.sha256);
    installerCheck->startThread (juce::Thread::Priority::background);
    startTimer (100);
    sendChangeMessage();
    return true;
}

void UpdateService::finishInstallerCheck()
{
    const auto file = installerCheck->file;

    if (! installerCheck->verified)
    {
        downloadState = DownloadState::failed;
        downloadError = "The installer changed after it was downloaded. Download it again.";
    }
    else
    {
        // Started while the check still holds the file open.
        juce::String error;

        if (launcher (file, error))
        {
            downloadState = DownloadState::installerStarted;
        }
        else
        {
            downloadState = DownloadState::failed;
            downloadError = "Windows didn't start the installer. You'll find it in "
                          + file.getParentDirectory().getFullPathName();
        }
    }

    // Deleting the check closes its stream, so this has to come after the launcher call.
    installerCheck.reset();
}

void UpdateService::openDownloadInBrowser()
{
    if (downloadsOffered && isSecureUrl (currentRelease.url))
        browser (currentRelease.url);
}

void UpdateService::timerCallback()
{
    bool running = false;

    if (downloader != nullptr)
    {
        if (downloader->finished)
        {
            // run() sets error before finished, so the text is complete by now. It is copied
            // before reset() deletes its owner; an empty one means success.
            downloadError = downloader->error;
            downloader.reset();
            downloadState = downloadError.isEmpty() ? DownloadState::ready : DownloadState::failed;
        }
        else
        {
            running = true;
        }
    }

    if (installerCheck != nullptr)
    {
        if (installerCheck->finished)
            finishInstallerCheck();
        else
            running = true;
    }

    // Stops only when neither thread is at work, since both depend on this timer.
    if (! running)
        stopTimer();

    sendChangeMessage();
}

} // namespace tl::update
