#include "UpdateService.h"

#include "SecureRequest.h"
#include "UpdateDownloader.h"
#include "UpdateSettings.h"
#include "Utf8Text.h"

#include "platform/Platform.h"

#include <cstdint>
#include <limits>

#ifndef TAVORLINE_UPDATE_FEED_HOST
 #define TAVORLINE_UPDATE_FEED_HOST ""
#endif

namespace tl::update
{
namespace
{
constexpr int checkTimeoutMs = 8000;
// The whole check, redirects included: a trickling server can't keep it going for longer.
constexpr int checkTotalTimeoutMs = 30000;
constexpr int maxFeedBytes = 65536;
constexpr double secondsBetweenChecks = 86400.0;
constexpr juce::int64 failedCheckBackdateMs = 82800000; // 23 hours: due again an hour later

const char* const autoCheckKey = "updateAutoCheck";
const char* const lastCheckKey = "updateLastCheck";
const char* const skippedVersionKey = "updateSkippedVersion";
const char* const cachedFeedKey = "updateCachedFeed";

// A decimal int64 as stored; 0 without digits or out of range.
juce::int64 storedMillis (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    constexpr auto limit = (std::uint64_t) std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;

    // Stops at the first character that isn't a digit, so "123abc" reads as 123.
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (std::uint64_t) (*p - '0');

        // Tested before multiplying, so the product can't pass the int64 maximum
        // 9223372036854775807. With a magnitude of 922337203685477580, a next digit 7 still fits,
        // while 8 lowers the bound to 922337203685477579 and the text reads as 0.
        if (magnitude > (limit - digit) / 10)
            return 0;

        magnitude = magnitude * 10 + digit;
    }

    // The magnitude never exceeds the int64 maximum, so negating it can't overflow.
    return negative ? -(juce::int64) magnitude : (juce::int64) magnitude;
}

UpdateService::TestSetup shippedSetup()
{
    UpdateService::TestSetup setup;
    setup.keyText = publicKey();
    return setup;
}

juce::File settingsFolderOf (const UpdateService::TestSetup& setup)
{
    return setup.settingsFolder != juce::File() ? setup.settingsFolder
                                                 : platform::userSettingsFolder().getChildFile ("Brevik Audio");
}

struct UpdateServiceHolder
{
    juce::SpinLock lock;
    std::weak_ptr<UpdateService> service;
};

UpdateServiceHolder& holder()
{
    static UpdateServiceHolder instance;
    return instance;
}
} // namespace

UpdateService::UpdateService() : UpdateService (shippedSetup())
{
}

// settingsLock takes its name at construction, so the folder is worked out here and again for
// settingsPath; both must come from the same setup, or the lock would guard another file.
UpdateService::UpdateService (TestSetup setup)
    : juce::Thread ("Tavorline update check"),
      settingsLock (platform::userLockName ("TavorlineSettings", settingsFolderOf (setup)))
{
    keyText = setup.keyText.trim();
    settingsPath = settingsFileIn (settingsFolderOf (setup));
    downloadFolderPath = setup.downloadFolder != juce::File()
                             ? setup.downloadFolder
                             : platform::userCacheFolder ("Brevik Audio").getChildFile ("Tavorline Updates");
    downloadsOffered = setup.offersDownloads.value_or (platform::runsUpdateInstallers());
    launcher = setup.launcher ? setup.launcher
                              : [] (const juce::File& file, juce::String& error) { return platform::startExecutable (file, error); };
    browser = setup.browser ? setup.browser : [] (const juce::String& url) { return platform::openUrlInBrowser (url); };
    // InterProcessLock::enter() takes -1 as waiting forever, so a negative wait becomes 0, a
    // single try.
    settingsLockWaitMs = juce::jmax (0, setup.settingsLockWaitMs);

    // A feedVariable that is set but empty still hides the environment variable and leads to the
    // default address.
    construct (setup.feedVariable.has_value() ? *setup.feedVariable
                                              : platform::environmentVariable ("TAVORLINE_UPDATE_FEED"));
}

// Chooses the feed address and enables the service only when there is one it accepts. Each early
// return leaves enabled false and settingsFile null.
void UpdateService::construct (const juce::String& feedVariable)
{
    const auto defaultAddress = defaultFeedAddress();
    feedUrl = juce::URL (defaultAddress);

    const auto text = feedVariable.trim();

    // An override that fits none of the forms disables the service; it doesn't fall back to the
    // default address. The https scheme alone is 8 characters, so a longer text is required.
    if (text.isNotEmpty())
    {
        if (juce::File::isAbsolutePath (text))
            feedUrl = juce::URL (juce::File (text));
        else if (text.startsWithIgnoreCase ("https://") && text.length() > 8 && isSecureUrl (text))
            feedUrl = juce::URL (text);
        else if (text.startsWithIgnoreCase ("file:"))
            feedUrl = juce::URL (text);
        else
            return;
    }
    else if (defaultAddress.isEmpty())
    {
        return;
    }

    // The order matters: loadCachedFeed() reads the settings that reloadSettings() fills, and
    // isUpdateAvailable() answers false until enabled is set.
    enabled = true;
    // Made without a file, it only holds values in memory; syncSettings() does the disk work.
    settingsFile = std::make_unique<juce::PropertiesFile> (juce::File(), settingsOptions());
    reloadSettings();
    loadCachedFeed();
    removeStaleInstallers();
}

UpdateService::~UpdateService()
{
    stopTimer();
    downloader.reset();
    installerCheck.reset();
    cancelPendingUpdate();

    // The cancel ends every wait of the request at once, so the thread ends promptly; it is
    // waited for without a time limit, since JUCE would kill it once one passed.
    signalThreadShouldExit();
    {
        const juce::ScopedLock sl (checkLock);
        if (liveStream != nullptr)
            liveStream->cancel();
    }
    stopThread (-1);

    if (settingsFile != nullptr)
        flushSettings();
}

//==============================================================================
bool UpdateService::reloadSettings()
{
    return settingsFile != nullptr && syncSettings (false);
}

// Starts from the file as it is now, takes out the unsaved removals and lays the unsaved values
// over the rest. If another process has just set updateAutoCheck to 0 while this one holds a new
// updateLastCheck, the result has both. Without write, only the copy in memory is refreshed and
// the unsaved changes stay listed.
bool UpdateService::syncSettings (bool write)
{
    // On a time-out the file is left alone: unsaved changes stay in memory for the next write.
    const BoundedProcessLock held (settingsLock, settingsLockWaitMs);

    if (! held.isHeld())
        return false;

    auto values = readSettingsFile (settingsPath);

    for (auto& key : unsavedRemovals)
        values.remove (juce::StringRef (key));

    values.addArray (unsavedValues);

    if (write)
    {
        // A failed write returns before the lists are cleared, so the next write tries the same
        // changes again.
        if (! writeSettingsFile (settingsPath, values))
            return false;

        unsavedValues.clear();
        unsavedRemovals.clear();
        // setValue() and removeValue() mark the PropertiesFile as changed, and its destructor
        // would then attempt a save of its own.
        settingsFile->setNeedsToBeSaved (false);
    }

    // Replaces the whole set, so keys that another process removed disappear here too.
    settingsFile->getAllProperties() = values;
    return true;
}

// Keeps each key in at most one of the two unsaved lists, the latest change winning; a key passed
// as both removal and value ends up set. Memory changes at once, so the getters answer with the
// new value even when the disk write has to wait.
void UpdateService::writeSettings (const juce::StringPairArray& values, const juce::StringArray& removals)
{
    if (settingsFile == nullptr)
        return;

    for (auto& key : removals)
    {
        settingsFile->removeValue (key);
        unsavedValues.remove (juce::StringRef (key));
        unsavedRemovals.addIfNotAlreadyThere (key);
    }

    for (int i = 0; i < values.size(); ++i)
    {
        const auto key = values.getAllKeys()[i];
        settingsFile->setValue (key, values.getAllValues()[i]);
        unsavedValues.set (key, values.getAllValues()[i]);
        unsavedRemovals.removeString (key);
    }

    flushSettings();
}

// True also when there is nothing to save, in which case neither lock nor file is touched.
bool UpdateService::flushSettings()
{
    if (settingsFile == nullptr || (unsavedValues.size() == 0 && unsavedRemovals.isEmpty()))
        return true;

    return syncSettings (true);
}

//==============================================================================
juce::String UpdateService::defaultFeedAddress()
{
    const juce::String host = juce::String (TAVORLINE_UPDATE_FEED_HOST).trim();
    return host.isEmpty() ? juce::String() : "https://" + host + "/tavorline/stable/update.json";
}

juce::String UpdateService::currentVersion()
{
    return "0.1.1";
}

juce::String UpdateService::userAgentHeader()
{
    return "User-Agent: Tavorline/" + currentVersion() + " (" + platformName() + ")";
}

// A check already under way isn't started again; its result serves this request as well.
void UpdateService::startCheck (bool manual)
{
    manualCheck = manual;
    checkState = CheckState::checking;
    checkError.clear();
    sendChangeMessage();

    if (! isThreadRunning())
        startThread (juce::Thread::Priority::background);
}

void UpdateService::checkNow()
{
    if (! enabled)
        return;

    // Set even while an automatic check runs, so that handleAsyncUpdate() treats its result as one
    // the user asked for.
    manualCheck = true;

    if (! isThreadRunning())
        startCheck (true);
    else
        sendChangeMessage();
}

void UpdateService::autoCheckIfDue()
{
    if (! enabled || settingsFile == nullptr || ! isAutoCheck() || isThreadRunning())
        return;

    // Another process may have checked since this one last read the file.
    reloadSettings();

    // A missing or unreadable time reads as 0, that is 1970, which makes a check due.
    const auto last = storedMillis (settingsFile->getValue (lastCheckKey));
    // Subtracted as doubles, because an extreme stored number could overflow an int64 difference.
    const auto elapsedSeconds = ((double) juce::Time::currentTimeMillis() - (double) last) * 0.001;

    if (elapsedSeconds < secondsBetweenChecks)
    {
        // The reload may have brought in a feed that another process fetched, so it is parsed
        // again here.
        loadCachedFeed();
        sendChangeMessage();
    }
    else
    {
        startCheck (false);
    }
}

void UpdateService::loadCachedFeed()
{
    if (settingsFile == nullptr)
        return;

    // The cached text passes the same parser and key as a fetched one, since the file can change
    // between runs. If it is refused, currentRelease stays as it was.
    if (auto release = parseReleaseFeed (settingsFile->getValue (cachedFeedKey), platformName(), keyText))
        currentRelease = *release;

    if (isUpdateAvailable())
        checkState = CheckState::updateAvailable;
}

bool UpdateService::isUpdateAvailable() const
{
    if (! enabled || currentRelease.version.isEmpty())
        return false;

    if (compareVersions (currentRelease.version, currentVersion()) <= 0)
        return false;

    // A critical release ignores the skipped version.
    if (currentRelease.critical || settingsFile == nullptr)
        return true;

    // Only the exact version is skipped: skipping 0.2.0 still lets 0.2.1 through.
    return settingsFile->getValue (skippedVersionKey) != currentRelease.version;
}

void UpdateService::skipVersion()
{
    if (settingsFile == nullptr || currentRelease.critical)
        return;

    juce::StringPairArray values (false);
    values.set (skippedVersionKey, currentRelease.version);
    writeSettings (values, {});
    checkState = CheckState::idle;
    sendChangeMessage();
}

void UpdateService::setAutoCheck (bool on)
{
    if (settingsFile == nullptr)
        return;

    juce::StringPairArray values (false);
    values.set (autoCheckKey, on ? "1" : "0");
    writeSettings (values, {});
    sendChangeMessage();
}

bool UpdateService::isAutoCheck() const
{
    if (settingsFile == nullptr)
        return false;

    return settingsFile->getBoolValue (autoCheckKey, true);
}

//==============================================================================
void UpdateService::run()
{
    juce::String text, error;

    if (feedUrl.isLocalFile())
    {
        const auto read = readTextFile (feedUrl.getLocalFile(), (size_t) maxFeedBytes);

        if (! read.has_value() || read->isEmpty())
            error = "The update feed file couldn't be read.";
        else
            text = *read;
    }
    else
    {
        std::unique_ptr<platform::HttpGet> stream;
        auto publish = [this] (platform::HttpGet* s)
        {
            const juce::ScopedLock sl (checkLock);
            liveStream = s;
        };

        platform::HttpGet::Limits limits;
        limits.connectTimeoutMs = checkTimeoutMs;
        limits.totalTimeoutMs = checkTotalTimeoutMs;

        const auto outcome = openSecureGet (feedUrl.toString (true), userAgentHeader() + "\r\nCache-Control: no-cache",
                                            limits, *this, publish, stream);

        if (outcome == RequestOutcome::stopped)
            return;

        if (outcome == RequestOutcome::unreachable)
        {
            error = "Couldn't reach the update server. Check your internet connection.";
        }
        else if (stream->getStatusCode() != 200)
        {
            error = "The update server answered with error " + juce::String (stream->getStatusCode()) + ".";
        }
        else
        {
            // Bytes, cut at the last whole character within the limit; nothing beyond is read.
            juce::MemoryBlock body ((size_t) maxFeedBytes);
            size_t got = 0;

            while (got < (size_t) maxFeedBytes)
            {
                const auto count = stream->read (static_cast<char*> (body.getData()) + got, maxFeedBytes - (int) got);

                if (count <= 0)
                    break;

                got += (size_t) count;
            }

            body.setSize (got);

            // An exchange that broke off or ran out of time before the body ended: not a feed.
            const bool brokeOff = got < (size_t) maxFeedBytes && stream->isError();
            const auto decoded = decodeUtf8 (body.getData(), wholeCharacterLength (body.getData(), body.getSize()));

            if (brokeOff)
                error = "Couldn't reach the update server. Check your internet connection.";
            else if (decoded.has_value())
                text = *decoded;
            else
                error = "The update information couldn't be read.";
        }

        publish (nullptr);
        stream.reset();
    }

    if (threadShouldExit())
        return;

    std::optional<Release> release;

    if (error.isEmpty())
    {
        release = parseReleaseFeed (text, platformName(), keyText);

        if (! release.has_value())
            error = "The update information couldn't be read.";
    }

    {
        const juce::ScopedLock sl (checkLock);
        pendingRelease = release;
        pendingError = error;

        if (release.has_value())
            pendingFeedText = text;
    }

    triggerAsyncUpdate();
}

void UpdateService::handleAsyncUpdate()
{
    std::optional<Release> release;
    juce::String error, feedText;

    {
        // Taken out under the lock and used after it, so the settings write below, which may wait
        // for another process, doesn't hold up run().
        const juce::ScopedLock sl (checkLock);
        release = std::move (pendingRelease);
        // A moved-from optional still counts as holding a value, so it has to be reset.
        pendingRelease.reset();
        error = pendingError;
        feedText = pendingFeedText;
    }

    const auto now = juce::Time::currentTimeMillis();
    juce::StringPairArray values (false);
    juce::StringArray removals;

    if (release.has_value())
    {
        currentRelease = *release;

        // An installer fetched for another version no longer matches the release on offer. A
        // running download is left alone.
        if (downloadState != DownloadState::downloading && release->version != downloadedVersion)
            downloadState = DownloadState::none;

        values.set (cachedFeedKey, feedText);
        values.set (lastCheckKey, juce::String (now));

        // Asking by hand lifts an earlier skip of this version; otherwise isUpdateAvailable()
        // would go on hiding it.
        if (manualCheck && ! release->critical && settingsFile != nullptr
            && settingsFile->getValue (skippedVersionKey) == release->version)
            removals.add (skippedVersionKey);

        // Compares versions only; whether a skip hides the release is for isUpdateAvailable() to
        // say.
        checkState = compareVersions (release->version, currentVersion()) > 0 ? CheckState::updateAvailable
                                                                              : CheckState::upToDate;
    }
    else
    {
        // Stored as 82,800 seconds ago, so autoCheckIfDue() reaches 86,400 after another 3,600.
        // The cached feed isn't touched by a failure.
        values.set (lastCheckKey, juce::String (now - failedCheckBackdateMs));
        checkError = error;
        checkState = CheckState::failed;
    }

    writeSettings (values, removals);
    sendChangeMessage();
}

//==============================================================================
void UpdateService::removeStaleInstallers()
{
    const auto folder = downloadFolderPath;

    // Never in a folder that isn't this user's own.
    if (! folder.isDirectory() || ! platform::ensurePrivateFolder (folder, false))
        return;

    for (auto& file : folder.findChildFiles (juce::File::findFiles, false, "Tavorline-*"))
    {
        // A name that ends in 0.1.0-win64.exe is cut to 0.1.0 and deleted under version 0.1.1,
        // while 0.2.0 is kept. An equal version goes too, as it is already running.
        auto version = file.getFileName().fromFirstOccurrenceOf ("Tavorline-", false, false);

        if (version.contains ("-win"))
            version = version.upToFirstOccurrenceOf ("-win", false, false);

        if (compareVersions (version, currentVersion()) <= 0)
            file.deleteFile();
    }
}

//==============================================================================
std::shared_ptr<UpdateService> sharedUpdateService()
{
    auto& h = holder();
    // Held across lookup and creation, so two threads can't both find the pointer expired and each
    // build a service. SpinLock isn't re-entrant, so the constructor must not call back into this
    // function.
    const juce::SpinLock::ScopedLockType sl (h.lock);

    if (auto service = h.service.lock())
        return service;

    auto service = std::make_shared<UpdateService>();
    h.service = service;
    return service;
}

void installSharedUpdateService (const std::shared_ptr<UpdateService>& service)
{
    auto& h = holder();
    const juce::SpinLock::ScopedLockType sl (h.lock);
    h.service = service;
}

} // namespace tl::update
