// The update panel and pill against a real update service: signed feeds in a temporary folder,
// read by the service's own check thread; the views in a real window, clicked through its peer.
#include "UpdateTestSupport.h"

#include "update/UpdatePanel.h"
#include "update/UpdatePill.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"
#include "update/UpdateTexts.h"
#include "ui/look/SharedDefaultLook.h"
#include "UiHarness.h"

#include <gtest/gtest.h>

namespace
{
using namespace tl;
using namespace tl::test::ui;
using tl::ui::UpdatePanel;
using tl::update::UpdateService;
using Mode = UpdatePanel::Mode;

// The UTF-8 bytes go through CharPointer_UTF8 because juce::String takes a plain char literal as
// ASCII.
const juce::String ellipsis = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
const juce::String middleDot = juce::String (juce::CharPointer_UTF8 ("\xc2\xb7"));

class UpdatePanelTest : public tltest::UpdateViewsFixture
{
protected:
    void SetUp() override
    {
        UpdateViewsFixture::SetUp();
        // Every test here signs its own feed, so the key has to exist before the test body runs.
        requireSigner();
    }

    // Puts a file where the service looks for the release's installer and gives the release its
    // hash and size, so that "Download & install" finds it at once.
    void provideInstaller (tl::update::Release& r, const juce::String& content = "MZ test installer")
    {
        // The name equals the last part of the address that release() builds, for example
        // Tavorline-0.2.0-win.exe. Call this before writeFeed(): the hash and size set below reach
        // the service only through the feed.
        const auto installer = downloadFolder.getChildFile ("Tavorline-" + r.version + "-win.exe");
        ASSERT_TRUE (installer.replaceWithText (content));
        r.sha256 = tl::update::fileSha256 (installer);
        r.size = installer.getSize();
    }
};

TEST_F (UpdatePanelTest, CheckingThenUpToDate)
{
    // 0.1.1 is also the version the panel reports as installed, so this feed offers nothing newer.
    writeFeed (release ("0.1.1"));
    service = makeService();
    openPanel();
    // The result comes back through the message loop, so the panel sees "checking" until it runs.
    service->checkNow();
    panel().refresh();

    EXPECT_EQ (panel().mode(), Mode::checking);
    EXPECT_EQ (panel().getTitle(), "Checking for updates" + ellipsis);
    EXPECT_EQ (panel().getSubtitle(), "Tavorline 0.1.1");
    EXPECT_TRUE (actionButtons().isEmpty()) << actionButtons().joinIntoString (", ");
    // The card sits exactly at the anchor that openPanel() uses by default, 190, 62, and is 123
    // high while checking.
    EXPECT_EQ (panel().getCardBounds(), juce::Rectangle<int> (190, 62, 392, 64 + 59));
    writeGallery (*stage, "update-panel-checking", 1.0f);

    ASSERT_TRUE (pumpUntil ([&] { return service->checkState != UpdateService::CheckState::checking; }, 10000));
    // The wait ends as soon as the state changes, which may be before the stage has passed the
    // change on. Refreshing here makes the following checks independent of that order.
    panel().refresh();
    EXPECT_EQ (panel().mode(), Mode::upToDate);
    EXPECT_EQ (panel().getTitle(), "Tavorline is up to date");
    EXPECT_EQ (panel().getSubtitle(), "Version 0.1.1 is the newest version.");
    EXPECT_TRUE (actionButtons().isEmpty()) << actionButtons().joinIntoString (", ");
    EXPECT_TRUE (showsButton ("Check for updates automatically"));
    writeGallery (*stage, "update-panel-up-to-date", 1.0f);
}

// Each check error is the failed panel's subtitle, with "Try again" that checks again.
TEST_F (UpdatePanelTest, FailedChecksShowTheirMessageAndTryAgain)
{
    // The last case sets this and nothing in the loop clears it, so a case added after "no server"
    // would also go to the unreachable address.
    bool unreachable = false;
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        const char* message;
    };
    // The messages fall into three groups: a file that is missing or empty can't be read, content
    // that is unsigned or wrongly signed is rejected with one common text, and a refused
    // connection is blamed on the network.
    const Case cases[] = {
        { "missing feed file", [&] { feedFile.deleteFile(); }, "The update feed file couldn't be read." },
        { "empty feed file", [&] { feedFile.replaceWithText (""); }, "The update feed file couldn't be read." },
        { "wrongly signed feed", [&] { writeFeed (release ("0.2.0"), true); },
          "The update information couldn't be read." },
        { "not a feed", [&] { feedFile.replaceWithText ("<html>captive portal</html>"); },
          "The update information couldn't be read." },
        // Nothing listens on port 1: the connection is refused at once.
        { "no server", [&] { unreachable = true; },
          "Couldn't reach the update server. Check your internet connection." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.prepare();
        // Built after prepare(), because the address depends on the flag that prepare() may set.
        // An empty address makes makeService() fall back to feedFile.
        service = makeService (false, unreachable ? juce::String ("https://127.0.0.1:1/update.json") : juce::String());
        ASSERT_TRUE (checkAndWait (*service));
        openPanel();
        EXPECT_EQ (panel().mode(), Mode::failed);
        EXPECT_EQ (panel().getTitle(), "Couldn't check for updates");
        EXPECT_EQ (panel().getSubtitle(), juce::String (c.message));
        EXPECT_EQ (actionButtons(), juce::StringArray ("Try again"));
        EXPECT_EQ (panel().getCardBounds().getHeight(), 112 + 59);
        // Drops service, stage and window, so the next case can't pass on the state of this one.
        closeAll();
    }

    // The feed is back: "Try again" checks, and the open panel follows.
    unreachable = false;
    writeFeed (release ("0.1.1"));
    feedFile.deleteFile();
    openAfterCheck();
    ASSERT_EQ (panel().mode(), Mode::failed);
    writeGallery (*stage, "update-panel-failed", 1.0f);
    // The same service reads the same path again, so only the file's return can turn the failure
    // into an available update.
    writeFeed (release ("0.2.0"));
    clickButton ("Try again");
    EXPECT_TRUE (service->manualCheck);
    ASSERT_TRUE (pumpUntil ([&] { return service->checkState != UpdateService::CheckState::checking; }, 10000));
    panel().refresh();
    EXPECT_EQ (panel().mode(), Mode::updateAvailable);
}

// Linux has no installer: the release, its notes and its link, but nothing to download.
TEST_F (UpdatePanelTest, AvailableWithoutDownloadsShowsNotesAndLinkOnly)
{
    auto r = release ("0.2.0");
    r.notes = { "Faster start", "A new de-esser" };
    r.notesUrl = "https://updates.example.com/notes?v=0.2.0";
    writeFeed (r);
    // Passing false turns downloads off whatever platform the test runs on, so the Linux layout is
    // checked everywhere.
    openAfterCheck (false);

    EXPECT_EQ (panel().mode(), Mode::updateAvailable);
    EXPECT_EQ (panel().getTitle(), "Tavorline 0.2.0 is available");
    EXPECT_EQ (panel().getSubtitle(), "You have 0.1.1  " + middleDot + "  Released 5 Mar 2025");
    // The list is compared in order, so it fixes the sequence of the buttons as well as which of
    // them are visible.
    EXPECT_EQ (actionButtons(), juce::StringArray ("Skip this version", juce::String (juce::CharPointer_UTF8 ("Release notes \xe2\x80\xba"))));
    EXPECT_TRUE (panel().getNoteBounds().isEmpty());

    auto* link = dynamic_cast<tl::ui::BrowserLink*> (button (juce::String (juce::CharPointer_UTF8 ("Release notes \xe2\x80\xba"))));
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getAddress(), r.notesUrl);
    EXPECT_EQ (link->getTooltip(), r.notesUrl);
    // That is x 432 and y 142. The link ends at 562, 20 pixels inside the card's right edge at
    // 582.
    EXPECT_EQ (link->getBounds(), juce::Rectangle<int> (190 + 392 - 150, 62 + 80, 130, 20));

    // Two short notes, no note box: 100 + 2 x 21 + 106 - 62 for the missing box.
    EXPECT_EQ (panel().getCardBounds().getHeight(), 100 + 42 + 106 - 62 + 59);
    writeGallery (*stage, "update-panel-available-linux", 1.0f);
}

// A release that can be installed in the app: download, start, and each state's texts.
TEST_F (UpdatePanelTest, InstallsInTheAppStepByStep)
{
    auto r = release ("0.2.0");
    // Has to come before writeFeed(), which copies the hash and size into the feed.
    provideInstaller (r);
    writeFeed (r);
    openAfterCheck (true);

    auto* primary = button ("Download & install");
    ASSERT_NE (primary, nullptr);
    EXPECT_EQ (actionButtons(), juce::StringArray ("Download & install", "Skip this version",
                                                   juce::String (juce::CharPointer_UTF8 ("Release notes \xe2\x80\xba"))));
    EXPECT_EQ (primary->getTooltip(), "");
    // The button spans x 412 to 562, ending 20 pixels inside the card's right edge. The card is
    // 286 high and ends at y 348, so the button starts at 258.
    EXPECT_EQ (primary->getBounds(), juce::Rectangle<int> (190 + 20 + 352 - 150, panel().getCardBounds().getBottom() - 40 - 18 - 32, 150, 32));
    EXPECT_EQ (panel().getInstallerNote(),
               "Tavorline downloads the installer, checks it, then runs it. Your presets and settings are kept.");
    // No notes in the feed: one placeholder line.
    EXPECT_EQ (panel().getCardBounds().getHeight(), 100 + 21 + 106 + 59);
    writeGallery (*stage, "update-panel-available", 1.0f);

    // The installer is already there with the right hash: ready without a download.
    window->click (window->centreOf (*primary));
    ASSERT_TRUE (pumpUntil ([&] { return service->downloadState == UpdateService::DownloadState::ready; }));
    // The pointer found at the start stays valid throughout: one button changes its text from
    // "Download & install" to "Install now" to "Done", and its action with it.
    EXPECT_EQ (primary->getButtonText(), "Install now");
    EXPECT_EQ (primary->getTooltip(), "Runs the installer (Windows asks for permission)");
    EXPECT_EQ (panel().getInstallerNote(), "Ready. Save your session first: the installer will ask to close your DAW.");
    const auto box = panel().getNoteBounds();
    // Samples the middle of the box's top edge, where the outline runs. Comparing green with red
    // by a margin tests the hue without fixing the exact shade.
    const auto readyOutline = pixel ({ box.getCentreX(), box.getY() });
    EXPECT_GT (readyOutline.getGreen(), readyOutline.getRed() + 40) << readyOutline.toDisplayString (true);
    writeGallery (*stage, "update-panel-ready", 1.0f);

    window->click (window->centreOf (*primary));
    ASSERT_TRUE (pumpUntil ([&] { return service->downloadState == UpdateService::DownloadState::installerStarted; }, 10000));
    // Must stop the test on failure, since the next line reads the first entry. It also shows that
    // one click starts the installer only once.
    ASSERT_EQ (launchedInstallers.size(), 1);
    EXPECT_EQ (launchedInstallers[0].getFileName(), "Tavorline-0.2.0-win.exe");
    EXPECT_EQ (primary->getButtonText(), "Done");
    EXPECT_FALSE (showsButton ("Skip this version"));
    EXPECT_EQ (panel().getInstallerNote(), "The installer is running. When it finishes, reopen your session.");

    // "Done" only closes the panel; the counter shows that onClose ran exactly once.
    window->click (window->centreOf (*primary));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (closes, 1);
}

// A start that fails offers "Try again" and the browser, and shows the service's message.
TEST_F (UpdatePanelTest, FailedInstallerStartOffersTheBrowser)
{
    auto r = release ("0.2.0");
    provideInstaller (r);
    writeFeed (r);
    // Makes the recording launcher report a failure. The installer itself is still found and
    // accepted, so the test reaches "Install now" before anything goes wrong.
    launchResult = false;
    openAfterCheck (true);

    clickButton ("Download & install");
    ASSERT_TRUE (pumpUntil ([&] { return service->downloadState == UpdateService::DownloadState::ready; }));
    clickButton ("Install now");
    ASSERT_TRUE (pumpUntil ([&] { return service->downloadState == UpdateService::DownloadState::failed; }, 10000));

    // After a failure the browser download takes the place that "Skip this version" has while the
    // update is on offer.
    EXPECT_EQ (actionButtons(), juce::StringArray ("Try again", "Download in browser",
                                                   juce::String (juce::CharPointer_UTF8 ("Release notes \xe2\x80\xba"))));
    // Compared with the service's own text, so the panel must pass on whatever the service
    // reports; the next line rules out that both are empty.
    EXPECT_EQ (panel().getInstallerNote(), service->downloadError);
    EXPECT_TRUE (service->downloadError.isNotEmpty());

    // The browser button has room for its text.
    auto* browser = button ("Download in browser");
    ASSERT_NE (browser, nullptr);
    // Asks for at least 12 pixels of width beyond the measured text.
    EXPECT_GE ((float) browser->getWidth() - 12.0f,
               tl::ui::uiFont (13.0f, true).getStringWidthFloat ("Download in browser"));
    const auto box = panel().getNoteBounds();
    const auto failedOutline = pixel ({ box.getCentreX(), box.getY() });
    EXPECT_GT (failedOutline.getRed(), failedOutline.getGreen() + 30) << failedOutline.toDisplayString (true);
    writeGallery (*stage, "update-panel-install-failed", 1.0f);

    clickButton ("Download in browser");
    // Comparing the whole list proves that the address was opened once and that nothing else was
    // opened.
    EXPECT_EQ (openedUrls, juce::StringArray (r.url));
    // Here the panel stays open after the browser starts, unlike the plain "Download" of a release
    // without a hash, which closes it.
    EXPECT_TRUE (panel().isVisible());
}

// Without a hash the release is only offered in the browser, and the note names the host.
TEST_F (UpdatePanelTest, ReleaseWithoutHashOpensTheBrowserAndCloses)
{
    // release() sets no hash, so writeFeed() leaves it out and the main button becomes "Download"
    // even though downloads are on.
    writeFeed (release ("0.2.0"));
    openAfterCheck (true);

    auto* primary = button ("Download");
    ASSERT_NE (primary, nullptr);
    EXPECT_EQ (primary->getTooltip(), "Opens the installer download in your browser");
    EXPECT_EQ (panel().getInstallerNote(),
               "Save your session and close your DAW before running the installer. Your presets and settings are kept.");
    // The host name is passed in by hand here, because the test program itself only ever yields
    // "your DAW" in the panel.
    EXPECT_EQ (tl::ui::installerNote (*service, "Ableton Live 11"),
               "Save your session and close Ableton Live 11 before running the installer. Your presets and settings are kept.");
    EXPECT_EQ (tl::ui::installerNote (*service, tl::ui::hostNameFor (true, "Unknown")),
               "Save your session and close Tavorline before running the installer. Your presets and settings are kept.");

    window->click (window->centreOf (*primary));
    // The address is taken from the service, so it has been through the signed feed and back.
    EXPECT_EQ (openedUrls, juce::StringArray (service->currentRelease.url));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (closes, 1);
}

// A critical release adds 22 pixels to the card and loses its skip button. This release has no
// hash either, so the main button is "Download".
TEST_F (UpdatePanelTest, CriticalReleaseHasTheAmberBarAndNoSkip)
{
    auto r = release ("0.3.0");
    r.critical = true;
    r.notes = { "Fixes a crash when the host changes the sample rate" };
    writeFeed (r);
    openAfterCheck (true);

    EXPECT_FALSE (showsButton ("Skip this version"));
    EXPECT_TRUE (showsButton ("Download"));
    const auto card = panel().getCardBounds();
    // 308 in all, against 286 for an ordinary release with one short note. The link below moves
    // down by the same 22 pixels, from 80 to 102.
    EXPECT_EQ (card.getHeight(), 100 + 22 + 21 + 106 + 59);
    auto* link = button (juce::String (juce::CharPointer_UTF8 ("Release notes \xe2\x80\xba")));
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (link->getY(), card.getY() + 102);

    // One pixel in from the card's left edge, so the bar must run down that side.
    EXPECT_EQ (pixel ({ card.getX() + 1, card.getY() + 30 }), tl::ui::Palette::amber);
    writeGallery (*stage, "update-panel-critical", 1.0f);

    // A skip is refused for a critical release, whatever asks for it.
    service->skipVersion();
    EXPECT_TRUE (service->isUpdateAvailable());
}

// The card grows with the text of its notes up to a limit. The row heights are checked first on
// their own, then as part of the whole card.
TEST_F (UpdatePanelTest, NotesSetTheCardHeight)
{
    const juce::String longNote = "Reworked the de-esser so that bright voices keep their air while harsh sibilants are tamed";
    // Guards the test's own premise: if the font let this text fit into 336 pixels it wouldn't
    // wrap, and the heights below would mean nothing.
    ASSERT_GT (tl::ui::uiFont (13.0f, false).getStringWidthFloat (longNote), 336.0f);
    // Wrapping adds 17 pixels to the 21 of a single line.
    EXPECT_EQ (tl::ui::noteHeight (longNote, 336), 38);
    EXPECT_EQ (tl::ui::noteHeight ("Faster start", 336), 21);

    struct Case
    {
        juce::StringArray notes;
        int body;
    };
    juce::StringArray eight;
    for (int i = 1; i <= 8; ++i)
        eight.add ("Note " + juce::String (i));
    // An empty list is as high as one short note, because a placeholder takes its row. Eight notes
    // don't get eight rows: six are counted, plus one more row of 21, which gives 353 and, with
    // the 59 added below, a card of 412.
    const Case cases[] = {
        { {}, 100 + 21 + 106 },
        { { "Faster start" }, 100 + 21 + 106 },
        { { "Faster start", longNote }, 100 + 21 + 38 + 106 },
        { eight, 100 + 6 * 21 + 21 + 106 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.notes.joinIntoString (" | "));
        auto r = release ("0.2.0");
        r.notes = c.notes;
        // Each case writes its feed before openAfterCheck() builds a new service, which then reads
        // exactly these notes.
        writeFeed (r);
        openAfterCheck (true);
        EXPECT_EQ (panel().getCardBounds().getHeight(), c.body + 59);
        if (c.notes.size() == 8)
            writeGallery (*stage, "update-panel-many-notes", 1.0f);
        closeAll();
    }
}

TEST_F (UpdatePanelTest, ClosesByCrossEscapeAndOutsideClick)
{
    writeFeed (release ("0.1.1"));
    openAfterCheck();
    // Measured once and used to the end: each reopening below uses the same anchor, so the card
    // returns to the same place.
    const auto card = panel().getCardBounds();

    // A click on the card itself must not count as one outside it.
    window->click (card.getCentre().toFloat());
    EXPECT_TRUE (panel().isVisible());
    // Well to the right of the card, which ends at x 582, but still inside the 1200 by 760 stage.
    window->click ({ 1000.0f, 600.0f });
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (closes, 1);

    // Opens the same panel again without openPanel(), so the close counter runs on from 1 to 3
    // over the three ways of closing.
    panel().open ({ 190, 62 });
    pump (30);
    // Keys go to the focused component, so without focus the Escape checks below would say nothing
    // about the panel.
    EXPECT_TRUE (panel().hasKeyboardFocus (true));
    // Escape closes only without modifiers. With Shift the key is reported as unused, so it stays
    // available to others.
    EXPECT_FALSE (window->keyPress (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (panel().isVisible());
    EXPECT_TRUE (window->keyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (closes, 2);

    panel().open ({ 190, 62 });
    pump (30);
    auto* cross = button (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")));
    ASSERT_NE (cross, nullptr);
    EXPECT_EQ (cross->getTooltip(), "Close");
    // That is x 542 and y 76, leaving 12 pixels between the cross and the card's right edge.
    EXPECT_EQ (cross->getBounds(), juce::Rectangle<int> (card.getRight() - 40, card.getY() + 14, 28, 28));
    window->click (window->centreOf (*cross));
    EXPECT_FALSE (panel().isVisible());
    EXPECT_EQ (closes, 3);
}

// The card opens at the anchor, is moved to keep 12 pixels from the editor's edges, and shrinks
// only when the editor is too small for it.
TEST_F (UpdatePanelTest, CardKeepsItsMarginInASmallEditor)
{
    writeFeed (release ("0.2.0"));
    service = makeService (true);
    ASSERT_TRUE (checkAndWait (*service));

    struct Case
    {
        juce::Rectangle<int> editor;
        juce::Point<int> anchor;
        juce::Rectangle<int> card;
    };
    const int wanted = 100 + 21 + 106 + 59;
    // The second anchor is too far right and down, so the card moves to 796, 462. The third lies
    // left of and above the margin, so both coordinates become 12. In the last, 300 by 200 less 12
    // on each side leaves 276 by 176, smaller than the card's usual 392 by 286.
    const Case cases[] = {
        { { 1200, 760 }, { 190, 62 }, { 190, 62, 392, wanted } },
        { { 1200, 760 }, { 1100, 700 }, { 1200 - 12 - 392, 760 - 12 - wanted, 392, wanted } },
        { { 1200, 760 }, { 3, -40 }, { 12, 12, 392, wanted } },
        { { 300, 200 }, { 190, 62 }, { 12, 12, 276, 176 } },
    };
    for (const auto& c : cases)
    {
        openPanel (c.editor, c.anchor);
        EXPECT_EQ (panel().getCardBounds(), c.card) << c.editor.toString() << " at " << c.anchor.toString();
        // Only the views are rebuilt, so one check serves all cases; closeAll() would drop the
        // service as well. The window goes first because it shows the stage.
        window.reset();
        stage.reset();
    }
}

TEST_F (UpdatePanelTest, SkipAndTheDailySwitchAreStored)
{
    writeFeed (release ("0.2.0"));
    openAfterCheck (true);

    auto* toggle = button ("Check for updates automatically");
    ASSERT_NE (toggle, nullptr);
    // The settings folder is new for each test, so this is the default: automatic checks are on
    // until the user turns them off.
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (toggle->getTooltip(), "Once a day, Tavorline asks the Brevik Audio server for the newest version number. Nothing else is sent.");
    window->click (window->centreOf (*toggle));
    EXPECT_FALSE (service->isAutoCheck());
    EXPECT_FALSE (toggle->getToggleState());

    auto* skip = button ("Skip this version");
    ASSERT_NE (skip, nullptr);
    EXPECT_EQ (skip->getTooltip(), "Hide this update. Newer versions will still be shown");
    window->click (window->centreOf (*skip));
    EXPECT_FALSE (panel().isVisible());
    // Skipping takes effect at once in the running service; the second half of the test covers the
    // stored choice.
    EXPECT_FALSE (service->isUpdateAvailable());
    EXPECT_EQ (panel().mode(), Mode::upToDate);
    // The first service has to be gone, so that the next one can know the two choices only from
    // disk.
    closeAll();

    // A later service reads both from the settings file.
    service = makeService (true);
    // No check is started here: the release comes from what the first service stored.
    service->loadCachedFeed();
    EXPECT_FALSE (service->isAutoCheck());
    EXPECT_FALSE (service->isUpdateAvailable());
    // A skipped release is hidden but not forgotten: its version is still known while
    // isUpdateAvailable() says no.
    EXPECT_EQ (service->currentRelease.version, "0.2.0");
}

#if JUCE_LINUX
// The notes link goes through the platform layer: xdg-open gets the address as one argument.
TEST_F (UpdatePanelTest, NotesLinkOpensThroughThePlatformLayer)
{
    // A helper program expected beside the test executable. Copied under the name xdg-open, it is
    // started in place of the real one and leaves a record of how it was called.
    const auto marker = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getSiblingFile ("tavorline_start_marker");
    ASSERT_TRUE (marker.existsAsFile());
    const auto bin = folder.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory().wasOk());
    const auto xdgOpen = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (marker.copyFileTo (xdgOpen));
    ASSERT_TRUE (xdgOpen.setExecutePermission (true));
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // The folder goes in front of the old path, so its xdg-open is found before any installed one,
    // while other programs can still be found.
    setenv ("PATH", (bin.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);

    auto r = release ("0.2.0");
    // The characters ?, & and ; have a meaning in a shell. An address passed through one unquoted
    // would be cut at the &, so it arrives whole only as a single argument.
    r.notesUrl = "https://updates.example.com/notes?v=0.2.0&from=app;lang=en";
    writeFeed (r);
    openAfterCheck (false);
    clickButton (juce::String (juce::CharPointer_UTF8 ("Release notes \xe2\x80\xba")));
    const auto ran = xdgOpen.getSiblingFile ("xdg-open.ran");
    // Waits for content as well as for the file, because the file can exist before anything has
    // been written to it.
    const bool started = pumpUntil ([&] { return ran.existsAsFile() && ran.getSize() > 0; }, 5000);
    // Restored before the assertion, which would otherwise leave the test with the changed path
    // still set for those that follow in this process.
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    ASSERT_TRUE (started);
    pump (100); // the helper writes in one go; let it finish
    juce::StringArray lines;
    ran.readLines (lines);
    lines.removeEmptyStrings();
    // Exactly two lines may remain: the 1 and the complete address, so an address split into
    // several arguments doesn't pass.
    EXPECT_EQ (lines.joinIntoString (" | "), "1 | " + r.notesUrl);
}
#endif

} // namespace
