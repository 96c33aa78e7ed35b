#include "UpdateService.h"

namespace tl::update
{

class UpdateService::Downloader : public juce::Thread
{
public:
    Downloader() : juce::Thread ("Tavorline update download") {}
    ~Downloader() override { stopThread (5000); }
    void run() override {}
};

class UpdateService::InstallerCheck : public juce::Thread
{
public:
    InstallerCheck() : juce::Thread ("Tavorline installer check") {}
    ~InstallerCheck() override { stopThread (5000); }
    void run() override {}
};

UpdateService::UpdateService() : juce::Thread ("Tavorline update check"), settingsLock ("TavorlineSettings") {}
UpdateService::UpdateService (TestSetup) : UpdateService() {}
UpdateService::~UpdateService() { stopTimer(); cancelPendingUpdate(); stopThread (4000); }

void UpdateService::startCheck (bool) {}
void UpdateService::checkNow() {}
void UpdateService::autoCheckIfDue() {}
void UpdateService::loadCachedFeed() {}
bool UpdateService::isUpdateAvailable() const { return false; }
void UpdateService::skipVersion() {}
void UpdateService::setAutoCheck (bool) {}
bool UpdateService::isAutoCheck() const { return false; }
juce::String UpdateService::currentVersion() { return "0.1.1"; }
bool UpdateService::canInstallInApp() const { return false; }
bool UpdateService::offersDownloads() const { return false; }
void UpdateService::startDownload() {}
void UpdateService::cancelDownload() {}
double UpdateService::downloadProgress() const { return -1.0; }
bool UpdateService::launchInstaller() { return false; }
bool UpdateService::isVerifyingInstaller() const { return false; }
void UpdateService::openDownloadInBrowser() {}
juce::File UpdateService::installerFile() const { return {}; }
juce::File UpdateService::downloadFolder() const { return {}; }
juce::String UpdateService::userAgentHeader() { return "User-Agent: Tavorline/0.1.1 (win)"; }
void UpdateService::construct (const juce::String&) {}
void UpdateService::removeStaleInstallers() {}
void UpdateService::finishInstallerCheck() {}
bool UpdateService::reloadSettings() { return false; }
bool UpdateService::writeSettings (const juce::StringPairArray&, const juce::StringArray&) { return false; }
void UpdateService::run() {}
void UpdateService::handleAsyncUpdate() {}
void UpdateService::timerCallback() {}

std::shared_ptr<UpdateService> sharedUpdateService() { return std::make_shared<UpdateService>(); }
void installSharedUpdateService (const std::shared_ptr<UpdateService>&) {}

} // namespace tl::update
