#pragma once

#include "ReleaseFeed.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace tl::platform
{
class HttpGet;
}

namespace tl::update
{

// Finds out whether a newer release exists, caches the last good signed feed in a per-user
// settings file, downloads and verifies the Windows installer and starts it. One service per
// process, shared by every open editor (sharedUpdateService). Every operation but the threads'
// own work runs on the message thread; listeners get a change message on every change.
class UpdateService : public juce::ChangeBroadcaster,
                      public juce::Thread,
                      public juce::AsyncUpdater,
                      public juce::Timer
{
public:
    enum class CheckState : int
    {
        idle = 0,            // nothing to show (start, or right after a skip)
        checking = 1,
        upToDate = 2,
        updateAvailable = 3,
        failed = 4           // checkError says why
    };

    enum class DownloadState : int
    {
        none = 0,
        downloading = 1,
        ready = 2,           // the installer is present and verified
        failed = 3,          // downloadError says why
        installerStarted = 4
    };

    // What a test gives a service in place of the built-in key, the user's folders and the
    // system's program start. Only code can build one: nothing at run time (no environment
    // variable, no settings key) reaches it in a shipped program.
    struct TestSetup
    {
        juce::String keyText;                       // verifies the feeds
        juce::File settingsFolder;                  // holds Tavorline.settings and its lock
        juce::File downloadFolder;                  // in place of the per-user download folder
        std::optional<juce::String> feedVariable;   // in place of TAVORLINE_UPDATE_FEED
        std::optional<bool> offersDownloads;        // default: only on Windows
        // Starts the verified installer; default: the platform layer (no shell).
        std::function<bool (const juce::File& installer, juce::String& error)> launcher;
        // Opens an address in the browser; default: the platform layer (no shell).
        std::function<bool (const juce::String& url)> browser;
        int settingsLockWaitMs = 1000;              // longest wait for another process's lock
    };

    class Downloader;

    // The shipped service: the built-in key, the user's own folders, the platform's launcher.
    UpdateService();
    explicit UpdateService (TestSetup setup);
    ~UpdateService() override;

    // Checks
    void startCheck (bool manual);
    void checkNow();                   // the user's request; nothing while disabled
    void autoCheckIfDue();             // the daily decision, when an editor opens
    void loadCachedFeed();
    bool isUpdateAvailable() const;    // newer than this build, and not skipped
    void skipVersion();
    void setAutoCheck (bool on);
    bool isAutoCheck() const;
    static juce::String currentVersion();
    // The maker's feed when the build names its server (TAVORLINE_UPDATE_FEED_HOST), else empty.
    static juce::String defaultFeedAddress();

    // Installer
    bool canInstallInApp() const;      // valid hash and secure address, on a platform that installs
    bool offersDownloads() const;      // false on Linux: there is no installer to offer there
    void startDownload();
    void cancelDownload();
    double downloadProgress() const;   // 0..1, or -1 while the size is unknown
    bool launchInstaller();            // starts the re-check; true when it started
    bool isVerifyingInstaller() const; // the re-check before the start is running
    void openDownloadInBrowser();
    juce::File installerFile() const;
    juce::File downloadFolder() const;
    static juce::String userAgentHeader();

    // The settings file's location (its lock lies beside it on Linux).
    juce::File settingsLocation() const { return settingsPath; }

    // Read by the views on the message thread; the main view sets criticalPanelShown.
    bool criticalPanelShown = false;
    bool enabled = false;
    juce::URL feedUrl;

private:
    juce::InterProcessLock settingsLock;

public:
    // The settings as last read or written; null while disabled. Values only: the service alone
    // reads and writes the file (setAutoCheck, skipVersion, the checks).
    std::unique_ptr<juce::PropertiesFile> settingsFile;
    CheckState checkState = CheckState::idle;
    bool manualCheck = false;
    juce::String checkError;
    Release currentRelease;
    DownloadState downloadState = DownloadState::none;
    juce::String downloadError;
    juce::String downloadedVersion;

private:
    std::unique_ptr<Downloader> downloader;
    juce::CriticalSection checkLock;
    platform::HttpGet* liveStream = nullptr;
    std::optional<Release> pendingRelease;
    juce::String pendingError;
    juce::String pendingFeedText;

    class InstallerCheck;
    std::unique_ptr<InstallerCheck> installerCheck;

    juce::String keyText;
    juce::File settingsPath;
    juce::File downloadFolderPath;
    bool downloadsOffered = false;
    std::function<bool (const juce::File&, juce::String&)> launcher;
    std::function<bool (const juce::String&)> browser;
    int settingsLockWaitMs = 1000;

    void construct (const juce::String& feedVariable);
    void removeStaleInstallers();
    void finishInstallerCheck();

    // The settings file is read again under the lock before each write, and only the keys that
    // write is about change; what a timed-out lock kept from the disk waits for the next write.
    juce::StringPairArray unsavedValues { false };
    juce::StringArray unsavedRemovals;

    bool reloadSettings();
    bool syncSettings (bool write);
    void writeSettings (const juce::StringPairArray& values, const juce::StringArray& removals);
    bool flushSettings();

    void run() override;
    void handleAsyncUpdate() override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateService)
};

// The process's service, created on first use; the last holder's release destroys it.
std::shared_ptr<UpdateService> sharedUpdateService();

// For tests: makes sharedUpdateService return this service for as long as it lives (the holder
// keeps only a weak pointer, as for its own services). Call it before an editor opens.
void installSharedUpdateService (const std::shared_ptr<UpdateService>& service);

} // namespace tl::update
