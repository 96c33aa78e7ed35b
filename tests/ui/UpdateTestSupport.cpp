#include "UpdateTestSupport.h"

#include "UiHarness.h"
#include "update/OpenSslSigner.h"

namespace tltest
{

using tl::update::Release;
using tl::update::UpdateService;

void UpdateViewsFixture::SetUp()
{
    TL_REQUIRE_OPENSSL();
    key = OpenSslSigner::instance().key (3072);
    ASSERT_NE (key, nullptr);

    // Unique across processes: CTest may run other test programs at the same time.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("tavorline-update-views-" + juce::Uuid().toString());
    settingsFolder = folder.getChildFile ("settings");
    downloadFolder = folder.getChildFile ("downloads");
    feedFile = folder.getChildFile ("update.json");
    ASSERT_TRUE (settingsFolder.createDirectory().wasOk());
    ASSERT_TRUE (downloadFolder.createDirectory().wasOk());
}

void UpdateViewsFixture::TearDown()
{
    folder.deleteRecursively();
}

Release UpdateViewsFixture::release (const juce::String& version)
{
    Release r;
    r.version = version;
    r.released = "2025-03-05";
    r.notesUrl = "https://updates.example.com/tavorline/notes/" + version;
    r.url = "https://updates.example.com/tavorline/Tavorline-" + version + "-win.exe";
    return r;
}

void UpdateViewsFixture::writeFeed (const Release& r, bool badSignature)
{
    auto* entry = new juce::DynamicObject();
    entry->setProperty ("url", r.url);
    if (r.sha256.isNotEmpty())
        entry->setProperty ("sha256", r.sha256);
    if (r.size > 0)
        entry->setProperty ("size", r.size);
    auto* downloads = new juce::DynamicObject();
    downloads->setProperty ("win", juce::var (entry));

    juce::Array<juce::var> notes;
    for (const auto& n : r.notes)
        notes.add (n);

    auto* object = new juce::DynamicObject();
    object->setProperty ("version", r.version);
    object->setProperty ("released", r.released);
    object->setProperty ("critical", r.critical);
    object->setProperty ("notesUrl", r.notesUrl);
    object->setProperty ("notes", notes);
    object->setProperty ("downloads", juce::var (downloads));
    const auto releaseText = juce::JSON::toString (juce::var (object), true);

    const auto signature = OpenSslSigner::instance().sign (*key, badSignature ? releaseText + " " : releaseText);
    ASSERT_TRUE (signature.isNotEmpty());
    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("release", releaseText);
    envelope->setProperty ("signature", signature);
    ASSERT_TRUE (feedFile.replaceWithText (juce::JSON::toString (juce::var (envelope), false)));
}

std::shared_ptr<UpdateService> UpdateViewsFixture::makeService (bool offersDownloads, const juce::String& feedAddress)
{
    UpdateService::TestSetup setup;
    setup.keyText = key->keyText;
    setup.settingsFolder = settingsFolder;
    setup.downloadFolder = downloadFolder;
    setup.feedVariable = feedAddress.isNotEmpty() ? feedAddress : feedFile.getFullPathName();
    setup.offersDownloads = offersDownloads;
    setup.browser = [this] (const juce::String& url)
    {
        openedUrls.add (url);
        return true;
    };
    setup.launcher = [this] (const juce::File& installer, juce::String& error)
    {
        launchedInstallers.add (installer);
        if (launcher)
            return launcher (installer, error);
        if (! launchResult)
            error = "refused";
        return launchResult;
    };
    return std::make_shared<UpdateService> (std::move (setup));
}

bool UpdateViewsFixture::checkAndWait (UpdateService& service)
{
    service.checkNow();
    return tl::test::ui::pumpUntil ([&] { return service.checkState != UpdateService::CheckState::checking; }, 10000);
}

} // namespace tltest
