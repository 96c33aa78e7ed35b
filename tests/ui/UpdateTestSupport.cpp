/*
 * Carries out the shared setup of the update view tests. A test writes a signed feed into a
 * temporary folder, builds a service that reads it, waits for the check and then opens the panel
 * on a stage inside a window. The service reports back through the stage, which refreshes the
 * visible panel, while browser and installer starts end up in the fixture's lists. The window
 * refers to the stage and the stage to the service, so they are torn down in that order.
 */
#include "UpdateTestSupport.h"

#include "ui/look/Palette.h"
#include "update/OpenSslSigner.h"

namespace tltest
{

using tl::update::Release;
using tl::update::UpdateService;
using namespace tl::test::ui;

// The panel starts as a hidden child and appears only once open() is called on it. The service is
// held by reference and must outlive the stage, whose destructor still calls it.
PanelStage::PanelStage (UpdateService& s, juce::Rectangle<int> size) : service (s), panel (s)
{
    setSize (size.getWidth(), size.getHeight());
    addChildComponent (panel);
    panel.setBounds (getLocalBounds());
    service.addChangeListener (this);
}

PanelStage::~PanelStage()
{
    service.removeChangeListener (this);
}

void PanelStage::paint (juce::Graphics& g)
{
    g.fillAll (tl::ui::Palette::window);
}

void PanelStage::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (panel.isVisible())
        panel.refresh();
}

void UpdateViewsFixture::SetUp()
{
    // Unique across processes: CTest may run other test programs at the same time.
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 .getChildFile ("tavorline-update-views-" + juce::Uuid().toString());
    settingsFolder = folder.getChildFile ("settings");
    downloadFolder = folder.getChildFile ("downloads");
    feedFile = folder.getChildFile ("update.json");
    ASSERT_TRUE (settingsFolder.createDirectory().wasOk());
    ASSERT_TRUE (downloadFolder.createDirectory().wasOk());
}

void UpdateViewsFixture::requireSigner()
{
    TL_REQUIRE_OPENSSL();
    // The fixture keeps a plain pointer and never deletes the key; writeFeed() dereferences it, so
    // this must have succeeded before any feed is written.
    key = OpenSslSigner::instance().key (3072);
    ASSERT_NE (key, nullptr);
}

void UpdateViewsFixture::TearDown()
{
    // The views and the fixture's service go before the folder that holds their settings,
    // downloads and feed.
    closeAll();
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
    // Hash and size are left out of the feed when unset, which is how a test describes a release
    // that can't be installed in the app.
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
    // The release travels as a string inside the envelope, so the signature covers these exact
    // characters. A bad signature is a genuine one for the same text plus a space: well formed,
    // but not matching.
    const auto releaseText = juce::JSON::toString (juce::var (object), true);

    const auto signature = OpenSslSigner::instance().sign (*key, badSignature ? releaseText + " " : releaseText);
    ASSERT_TRUE (signature.isNotEmpty());
    auto* envelope = new juce::DynamicObject();
    envelope->setProperty ("release", releaseText);
    envelope->setProperty ("signature", signature);
    ASSERT_TRUE (feedFile.replaceWithText (juce::JSON::toString (juce::var (envelope), false)));
}

std::shared_ptr<UpdateService> UpdateViewsFixture::makeService (std::optional<bool> offersDownloads, const juce::String& feedAddress,
                                                                const juce::String& keyText, bool realLauncher)
{
    UpdateService::TestSetup setup;
    // An explicit key text wins, then the signer's key; without either the text stays empty.
    setup.keyText = keyText.isNotEmpty() ? keyText : key != nullptr ? key->keyText : juce::String();
    setup.settingsFolder = settingsFolder;
    setup.downloadFolder = downloadFolder;
    setup.feedVariable = feedAddress.isNotEmpty() ? feedAddress : feedFile.getFullPathName();
    setup.offersDownloads = offersDownloads;
    // Both callbacks capture the fixture, so a service must not use them after the fixture is
    // gone. launchResult is read at each start, so a test may change it after the service is
    // built.
    setup.browser = [this] (const juce::String& url)
    {
        openedUrls.add (url);
        return true;
    };
    if (! realLauncher)
        setup.launcher = [this] (const juce::File& installer, juce::String& error)
        {
            launchedInstallers.add (installer);
            if (! launchResult)
                error = "refused";
            return launchResult;
        };
    return std::make_shared<UpdateService> (std::move (setup));
}

bool UpdateViewsFixture::checkAndWait (UpdateService& service)
{
    service.checkNow();
    // checkNow() has already set the state to checking when it returns, so this can't end on the
    // state from before the check.
    return pumpUntil ([&] { return service.checkState != UpdateService::CheckState::checking; }, 10000);
}

void UpdateViewsFixture::openAfterCheck (bool offersDownloads)
{
    service = makeService (offersDownloads);
    ASSERT_TRUE (checkAndWait (*service));
    openPanel();
}

void UpdateViewsFixture::openPanel (juce::Rectangle<int> size, juce::Point<int> anchor)
{
    // When a panel is already open, its window must go before the assignment below destroys the
    // stage it shows.
    window.reset();
    stage = std::make_unique<PanelStage> (*service, size);
    stage->panel.onClose = [this] { ++closes; };
    window = std::make_unique<UiWindow> (*stage);
    stage->panel.open (anchor);
    pump (30);
}

void UpdateViewsFixture::closeAll()
{
    // The stage's destructor unregisters from the service, so the service is released last.
    window.reset();
    stage.reset();
    service.reset();
}

juce::Button* UpdateViewsFixture::button (const juce::String& text)
{
    // Matches the exact text and takes the first hit without asking whether it is visible;
    // showsButton() and clickButton() check that themselves.
    for (auto* b : findAll<juce::Button> (panel()))
        if (b->getButtonText() == text)
            return b;
    return nullptr;
}

bool UpdateViewsFixture::showsButton (const juce::String& text)
{
    auto* b = button (text);
    return b != nullptr && b->isShowing();
}

juce::StringArray UpdateViewsFixture::actionButtons()
{
    auto texts = visibleTexts (panel());
    texts.removeString (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")));
    texts.removeString ("Check for updates automatically");
    return texts;
}

void UpdateViewsFixture::clickButton (const juce::String& text)
{
    auto* b = button (text);
    // A failed assertion leaves only this helper; the calling test runs on after it.
    ASSERT_NE (b, nullptr) << text;
    ASSERT_TRUE (b->isShowing()) << text;
    window->click (window->centreOf (*b));
    pump (20);
}

juce::Colour UpdateViewsFixture::pixel (juce::Point<int> p)
{
    return pixelAt (*stage, p);
}

} // namespace tltest
