/*
 * Draws the update card over the editor and acts on its clicks and keys, asking the service for
 * its state each time instead of keeping a copy. mode() reduces that state to one of four cases,
 * which the titles, refresh, resized and paint all consult. refresh sets the controls and then
 * calls resized, which works out the card and note rectangles that paint and mouseDown read later.
 * After a service change refresh must therefore run before the next paint, or the card keeps a
 * height measured for older content.
 */
#include "update/UpdatePanel.h"

#include "update/UpdateTexts.h"
#include "platform/Platform.h"
#include "ui/look/Accent.h"
#include "ui/look/Fonts.h"
#include "ui/look/Palette.h"

namespace tl::ui
{

using update::UpdateService;
using CheckState = UpdateService::CheckState;
using DownloadState = UpdateService::DownloadState;

namespace
{
constexpr int cardWidth = 392;
constexpr int margin = 12;
// Both resized and paintReleaseBody must use this limit, since one reserves the rows that the
// other draws.
constexpr int maxListedNotes = 6;
constexpr int footerHeight = 40;
constexpr int noteBoxSpace = 62; // the installer-note box and the gap below it

const juce::Colour cardFill { 0xff161a21 };
const juce::Colour boxFill { 0xff0f1217 };
const juce::Colour boxOutline { 0xff222731 };

juce::Colour errorTextColour()
{
    return Palette::red.interpolatedWith (Palette::textDim, 0.4f);
}

// JUCE 7 has no GlyphArrangement::getStringWidth; the font's own measure gives the same widths.
float stringWidth (const juce::Font& font, const juce::String& text)
{
    return font.getStringWidthFloat (text);
}

juce::String ellipsis()
{
    // juce::String's plain char constructor expects ASCII, so the bytes have to be marked as
    // UTF-8.
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));
}
} // namespace

//==============================================================================
BrowserLink::BrowserLink (const juce::String& linkText)
    : juce::HyperlinkButton (linkText, {})
{
}

void BrowserLink::setAddress (const juce::String& newAddress)
{
    address = newAddress;
    setURL (juce::URL (newAddress));
    setTooltip (newAddress);
}

void BrowserLink::clicked()
{
    platform::openUrlInBrowser (address);
}

//==============================================================================
int noteHeight (const juce::String& note, int width)
{
    // Two heights are enough however long the note is, because drawNoteLine draws at most two
    // lines. The width is that of the text alone, without the 16 pixels kept for the dot.
    return stringWidth (uiFont (13.0f, false), note) > (float) width ? 38 : 21;
}

void drawNoteLine (juce::Graphics& g, juce::Rectangle<int>& area, const juce::String& note, int height)
{
    // Cuts the row off the caller's rectangle, so successive calls stack downwards. In a 21-pixel
    // row the dot's centre, 8.5 + 2 = 10.5, is the middle; in a 38-pixel row it stays beside the
    // first line.
    const auto row = area.removeFromTop (height);
    g.setColour (Palette::green.withAlpha ((juce::uint8) 0xcc));
    g.fillEllipse ((float) row.getX() + 2.0f, (float) row.getY() + 8.5f, 4.0f, 4.0f);
    g.setColour (Palette::textDim);
    g.setFont (uiFont (13.0f, false));
    g.drawFittedText (note, row.getX() + 16, row.getY() + 2, row.getWidth() - 16, height - 2,
                      juce::Justification::topLeft, 2, 1.0f);
}

juce::String downloadProgressText (double progress, juce::int64 size)
{
    if (progress < 0.0 || size <= 0)
        return {};
    // Progress 0.5 of 52428800 bytes gives "25.0 / 50.0 MB".
    const auto megabytes = [] (double bytes) { return juce::String (bytes / 1048576.0, 1); };
    return megabytes (progress * (double) size) + " / " + megabytes ((double) size) + " MB";
}

juce::String installerNote (const UpdateService& service, const juce::String& host)
{
    // Comes before the switch because the download states describe the in-app download, which this
    // case doesn't use.
    if (! service.canInstallInApp())
        return "Save your session and close " + host
             + " before running the installer. Your presets and settings are kept.";

    switch (service.downloadState)
    {
        case DownloadState::none:
            return "Tavorline downloads the installer, checks it, then runs it. Your presets and settings are kept.";
        case DownloadState::downloading:
            // Empty because paintNoteBox draws the progress row and bar in this state instead of a
            // note.
            return {};
        case DownloadState::ready:
            return "Ready. Save your session first: the installer will ask to close " + host + ".";
        case DownloadState::failed:
            return service.downloadError;
        case DownloadState::installerStarted:
            return "The installer is running. When it finishes, reopen your session.";
    }
    return {};
}

//==============================================================================
UpdatePanel::UpdatePanel (UpdateService& s)
    : service (s),
      host (hostName())
{
    setAccent (primaryButton, Palette::green);
    // The on state is for looks only: clicks don't toggle this button, and dontSendNotification
    // keeps the call from raising one.
    primaryButton.setToggleState (true, juce::dontSendNotification);

    notesLink.setTooltip ("Opens the full list of changes in your browser");
    notesLink.setFont (uiFont (12.0f, true), false, juce::Justification::centredRight);
    notesLink.setColour (juce::HyperlinkButton::textColourId,
                         Palette::green.interpolatedWith (Palette::text, 0.25f));

    skipButton.setTooltip ("Hide this update. Newer versions will still be shown");
    browserButton.setTooltip ("Opens the installer download in your browser");
    closeButton.setTooltip ("Close");
    autoCheckToggle.setTooltip ("Once a day, Tavorline asks the Brevik Audio server for the newest "
                                "version number. Nothing else is sent.");

    autoCheckToggle.setColour (juce::ToggleButton::textColourId, Palette::textDim);
    autoCheckToggle.setColour (juce::ToggleButton::tickColourId, Palette::green);
    autoCheckToggle.setColour (juce::ToggleButton::tickDisabledColourId, Palette::muted);

    primaryButton.onClick = [this] { primaryClicked(); };
    skipButton.onClick = [this]
    {
        // Skips before closing, so that whatever onClose runs already finds the version skipped.
        service.skipVersion();
        close();
    };
    browserButton.onClick = [this] { service.openDownloadInBrowser(); };
    retryButton.onClick = [this] { service.checkNow(); };
    closeButton.onClick = [this] { close(); };
    autoCheckToggle.onClick = [this] { service.setAutoCheck (autoCheckToggle.getToggleState()); };

    for (auto* c : std::initializer_list<juce::Component*> { &primaryButton, &skipButton, &browserButton,
                                                            &retryButton, &closeButton, &notesLink,
                                                            &autoCheckToggle })
        addAndMakeVisible (c);

    setWantsKeyboardFocus (true);
    setVisible (false);
}

UpdatePanel::~UpdatePanel() = default;

UpdatePanel::Mode UpdatePanel::mode() const
{
    // The order decides. A running check hides what was known before, and an available release
    // wins over a failed check, so a lost connection doesn't take a known update off the card.
    if (service.checkState == CheckState::checking)
        return Mode::checking;
    if (service.isUpdateAvailable())
        return Mode::updateAvailable;
    if (service.checkState == CheckState::failed)
        return Mode::failed;
    return Mode::upToDate;
}

bool UpdatePanel::installsInApp() const
{
    return service.canInstallInApp();
}

void UpdatePanel::open (juce::Point<int> newAnchor)
{
    // The anchor is set first because resized, reached through refresh, reads it. The refresh
    // comes before the panel shows, so the first paint has current texts and bounds. Focus comes
    // last because JUCE gives it only to a component that is showing, and keyPressed needs it to
    // receive Escape.
    anchor = newAnchor;
    refresh();
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

void UpdatePanel::close()
{
    // Makes no call on the service, so closing the panel doesn't itself cancel a running download.
    setVisible (false);
    if (onClose)
        onClose();
}

// One button plays every download role. refresh labels it from the same states, so a change to
// either switch needs its match in the other: "Try again" after a failure starts a new download,
// and "Done" after the installer's start just closes the panel.
void UpdatePanel::primaryClicked()
{
    if (! installsInApp())
    {
        service.openDownloadInBrowser();
        close();
        return;
    }

    switch (service.downloadState)
    {
        case DownloadState::none:
        case DownloadState::failed:
            service.startDownload();
            break;
        case DownloadState::downloading:
            service.cancelDownload();
            break;
        case DownloadState::ready:
            service.launchInstaller();
            break;
        case DownloadState::installerStarted:
            close();
            break;
    }
}

juce::String UpdatePanel::getTitle() const
{
    switch (mode())
    {
        case Mode::checking:        return "Checking for updates" + ellipsis();
        case Mode::upToDate:        return "Tavorline is up to date";
        case Mode::failed:          return "Couldn't check for updates";
        case Mode::updateAvailable: return "Tavorline " + service.currentRelease.version + " is available";
    }
    return {};
}

juce::String UpdatePanel::getSubtitle() const
{
    const juce::String current = UpdateService::currentVersion();
    switch (mode())
    {
        case Mode::checking: return "Tavorline " + current;
        case Mode::upToDate: return "Version " + current + " is the newest version.";
        case Mode::failed:   return service.checkError;
        case Mode::updateAvailable:
        {
            auto text = "You have " + current;
            const auto date = formatReleaseDate (service.currentRelease.released);
            // Without a formatted date the whole part is left out, so no separator is left hanging
            // at the end.
            if (date.isNotEmpty())
                text << juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  Released ")) << date;
            return text;
        }
    }
    return {};
}

juce::String UpdatePanel::getInstallerNote() const
{
    return installerNote (service, host);
}

void UpdatePanel::refresh()
{
    const auto m = mode();
    const auto state = service.downloadState;
    const bool inApp = installsInApp();
    const bool available = m == Mode::updateAvailable;
    const auto& release = service.currentRelease;

    juce::String primaryText = "Download";
    juce::String primaryTip = "Opens the installer download in your browser";
    if (inApp)
    {
        // The browser tooltip doesn't fit the in-app actions, so it is cleared and just the ready
        // state sets its own.
        primaryTip = {};
        switch (state)
        {
            case DownloadState::none:             primaryText = "Download & install"; break;
            case DownloadState::downloading:      primaryText = "Cancel"; break;
            case DownloadState::ready:            primaryText = "Install now";
                                                  primaryTip = "Runs the installer (Windows asks for permission)"; break;
            case DownloadState::failed:           primaryText = "Try again"; break;
            case DownloadState::installerStarted: primaryText = "Done"; break;
        }
    }
    // Only Windows has an installer: elsewhere the panel shows the release and its notes only.
    const bool offers = service.offersDownloads();
    primaryButton.setVisible (available && offers);
    // The check runs on its own thread while the panel stays live; disabling the button stops a
    // second click from acting on the installer meanwhile.
    primaryButton.setEnabled (! service.isVerifyingInstaller());
    if (primaryButton.getButtonText() != primaryText)
    {
        primaryButton.setButtonText (primaryText);
        primaryButton.repaint();
    }
    primaryButton.setTooltip (primaryTip);

    notesLink.setAddress (release.notesUrl);
    notesLink.setVisible (available && release.notesUrl.isNotEmpty());

    // A failed in-app download is the one case that offers the browser instead. It also hides the
    // skip button, whose place the browser button takes.
    const bool failedInApp = inApp && state == DownloadState::failed;
    browserButton.setVisible (available && offers && failedInApp);
    skipButton.setVisible (available && ! release.critical && state != DownloadState::installerStarted
                           && ! failedInApp);
    retryButton.setVisible (m == Mode::failed);

    // With a notification this would count as a click and send the setting back to the service
    // through onClick.
    autoCheckToggle.setToggleState (service.isAutoCheck(), juce::dontSendNotification);

    resized();
    repaint();
}

void UpdatePanel::resized()
{
    const auto m = mode();
    const auto& release = service.currentRelease;

    int bodyHeight = 64;
    if (m == Mode::failed)
        bodyHeight = 112;
    else if (m == Mode::updateAvailable)
    {
        // 100 is where the first note row starts in paintReleaseBody: 64 above the body, 16 of gap
        // and 20 of heading. The warning line of a critical release adds 22.
        bodyHeight = 100 + (release.critical ? 22 : 0);
        if (release.notes.isEmpty())
            bodyHeight += 21;
        // Measures at 336 pixels: the card's 392 less 20 on each side and 16 for the dot.
        // paintReleaseBody gets the same width on a full-width card, so both arrive at the same
        // row heights.
        for (int i = 0; i < juce::jmin (maxListedNotes, release.notes.size()); ++i)
            bodyHeight += noteHeight (release.notes[i], cardWidth - 56);
        if (release.notes.size() > maxListedNotes)
            bodyHeight += 21;
        // With the 59 added below, this leaves 165 pixels under the notes: 40 of footer, 18 of
        // gap, 32 of buttons, 62 for the note box and 13 of space above it. One short note gives
        // 100 + 21 + 106 + 59 = 286.
        bodyHeight += 106;
        if (! service.offersDownloads())
            bodyHeight -= noteBoxSpace;
    }
    const int wantedHeight = bodyHeight + 59;

    const int usableW = juce::jmax (0, getWidth() - 2 * margin);
    const int usableH = juce::jmax (0, getHeight() - 2 * margin);
    // In a panel 800 wide, usableW is 776, so x is at most 776 - 392 + 12 = 396 and the card ends
    // at 788, 12 short of the edge. In a panel too narrow for the card, the inner jmax gives 0, so
    // the card starts at the margin and shrinks to usableW.
    const int x = anchor.x < margin ? margin : juce::jmin (anchor.x, juce::jmax (0, usableW - cardWidth) + margin);
    const int y = anchor.y < margin ? margin : juce::jmin (anchor.y, juce::jmax (0, usableH - wantedHeight) + margin);
    cardBounds = { x, y, juce::jmin (usableW, cardWidth), juce::jmin (usableH, wantedHeight) };

    closeButton.setBounds (cardBounds.getRight() - 40, cardBounds.getY() + 14, 28, 28);

    auto card = cardBounds;
    const auto footer = card.removeFromBottom (juce::jmin (footerHeight, card.getHeight()));
    autoCheckToggle.setBounds (cardBounds.getX() + 16, footer.getCentreY() - 9, cardBounds.getWidth() - 36, 18);

    const int bodyLeft = cardBounds.getX() + 20;
    const int bodyWidth = cardBounds.getWidth() - 40;
    const auto buttonRow = juce::Rectangle<int> (bodyLeft, footer.getY() - 18 - 32, bodyWidth, 32);
    // The empty rectangle tells paint to leave out the note box.
    noteBounds = service.offersDownloads() ? juce::Rectangle<int> (bodyLeft, buttonRow.getY() - noteBoxSpace, bodyWidth, 46)
                                           : juce::Rectangle<int>();

    if (m != Mode::failed)
    {
        // The primary button takes its 150 pixels from the right first; the skip or browser button
        // gets the left of what remains, 202 pixels on a full-width card.
        auto row = buttonRow;
        primaryButton.setBounds (row.removeFromRight (juce::jmin (bodyWidth, 150)));
        // The skip and browser buttons are never shown together, so the browser button takes
        // the skip button's place rather than the narrow rest beside it.
        skipButton.setBounds (row.withWidth (juce::jmin (row.getWidth(), 140)));
        browserButton.setBounds (row.withWidth (juce::jmin (row.getWidth(), 156)));
        // 80 is 64 + 16, the heading's row in paintReleaseBody, so the link sits at its right end.
        // The warning line pushes both down by 22.
        notesLink.setBounds (cardBounds.getRight() - 150, cardBounds.getY() + (release.critical ? 102 : 80), 130, 20);
    }
    else
    {
        retryButton.setBounds (buttonRow.withTrimmedLeft (bodyWidth - juce::jmin (bodyWidth, 104)));
    }
}

void UpdatePanel::paint (juce::Graphics& g)
{
    const auto m = mode();
    const auto& release = service.currentRelease;
    const auto card = cardBounds.toFloat();

    g.fillAll (juce::Colours::black.withAlpha (0.28f));

    juce::Path cardShape;
    cardShape.addRoundedRectangle (card, 14.0f);
    // Drawn before the fill, so the card covers the part of the shadow that falls inside it.
    juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 28, { 0, 10 }).drawForPath (g, cardShape);

    g.setColour (cardFill);
    g.fillPath (cardShape);
    g.setColour (Palette::grid.brighter (0.15f));
    // The half-pixel inset puts the 1-pixel line on whole pixels instead of spreading it over two.
    g.drawRoundedRectangle (card.reduced (0.5f), 14.0f, 1.0f);

    if (m == Mode::updateAvailable)
    {
        g.setColour (release.critical ? Palette::amber : Palette::green);
        g.fillRoundedRectangle (card.getX(), card.getY() + 18.0f, 3.0f, 26.0f, 1.5f);
    }

    const int bodyLeft = cardBounds.getX() + 20;
    const int bodyWidth = cardBounds.getWidth() - 40;

    g.setFont (displayFont (17.0f));
    g.setColour (Palette::text);
    // The 74 is 20 on the left and 54 on the right, which ends the title 14 pixels before the
    // close button.
    g.drawFittedText (getTitle(), cardBounds.getX() + 20, cardBounds.getY() + 18, cardBounds.getWidth() - 74, 26,
                      juce::Justification::centredLeft, 1, 0.85f);

    g.setFont (uiFont (12.0f, false));
    g.setColour (m == Mode::failed ? errorTextColour() : Palette::muted);
    g.drawFittedText (getSubtitle(), bodyLeft, cardBounds.getY() + 44, bodyWidth, 20,
                      juce::Justification::centredLeft, 1, 0.85f);

    if (m == Mode::updateAvailable)
    {
        paintReleaseBody (g, { bodyLeft, cardBounds.getY() + 64, bodyWidth, juce::jmax (0, cardBounds.getBottom() - cardBounds.getY() - 64) });
        if (! noteBounds.isEmpty())
            paintNoteBox (g);
    }

    g.setColour (boxOutline);
    g.fillRect (cardBounds.getX() + 1, cardBounds.getBottom() - 41, cardBounds.getWidth() - 2, 1);
}

// Works down its own copy of the rectangle, cutting each row off the top. Every height taken here
// has its counterpart in resized; if they differ, the notes run into the note box or leave a gap.
void UpdatePanel::paintReleaseBody (juce::Graphics& g, juce::Rectangle<int> body) const
{
    const auto& release = service.currentRelease;

    if (release.critical)
    {
        g.setFont (uiFont (12.0f, true));
        g.setColour (Palette::amber);
        g.drawText ("Important update: please install it soon.", body.removeFromTop (22),
                    juce::Justification::centredLeft, true);
    }
    body.removeFromTop (16);

    g.setFont (uiFont (11.0f, true));
    g.setColour (Palette::muted);
    g.drawText ("WHAT'S NEW", body.removeFromTop (20), juce::Justification::centredLeft, true);

    const int compareWidth = body.getWidth() - 16;
    if (release.notes.isEmpty())
        drawNoteLine (g, body, "Fixes and improvements.", noteHeight ("Fixes and improvements.", compareWidth));
    for (int i = 0; i < juce::jmin (maxListedNotes, release.notes.size()); ++i)
        drawNoteLine (g, body, release.notes[i], noteHeight (release.notes[i], compareWidth));

    // Of nine notes, six are listed and this line counts the other 3. resized reserves its 21
    // pixels under the same condition.
    if (release.notes.size() > maxListedNotes)
    {
        g.setFont (uiFont (12.0f, false));
        g.setColour (Palette::muted);
        g.drawText (ellipsis() + "and " + juce::String (release.notes.size() - maxListedNotes) + " more (see Release notes)",
                    body.removeFromTop (21).withTrimmedLeft (16), juce::Justification::centredLeft, true);
    }
}

void UpdatePanel::paintNoteBox (juce::Graphics& g) const
{
    const auto state = service.downloadState;
    const bool inApp = installsInApp();
    const auto box = noteBounds.toFloat();

    g.setColour (boxFill);
    g.fillRoundedRectangle (box, 8.0f);
    auto outline = boxOutline;
    if (inApp && state == DownloadState::failed)
        outline = Palette::red.withAlpha (0.5f);
    else if (inApp && state == DownloadState::ready)
        outline = Palette::green.withAlpha (0.5f);
    g.setColour (outline);
    g.drawRoundedRectangle (box.reduced (0.5f), 8.0f, 1.0f);

    if (inApp && state == DownloadState::downloading)
    {
        const auto row = juce::Rectangle<int> (noteBounds.getX() + 12, noteBounds.getY() + 9, noteBounds.getWidth() - 24, 16);
        g.setFont (uiFont (12.0f, false));
        g.setColour (Palette::textDim);
        g.drawText ("Downloading" + ellipsis(), row, juce::Justification::centredLeft, true);

        const auto progress = service.downloadProgress();
        g.setColour (Palette::muted);
        g.drawText (downloadProgressText (progress, service.currentRelease.size), row,
                    juce::Justification::centredRight, true);

        const auto inner = noteBounds.reduced (12, 9).toFloat();
        const auto track = inner.withTop (inner.getBottom() - 6.0f);
        g.setColour (boxOutline);
        g.fillRoundedRectangle (track, 3.0f);
        // Negative progress means unknown and shows as a fixed quarter of the track. Otherwise at
        // least 6 pixels are filled, the bar's own height, so its rounded ends keep their shape:
        // 1% of a 328-pixel track would be just 3.3.
        const auto fill = progress < 0.0 ? track.getWidth() * 0.25f
                                         : juce::jmax ((float) progress * track.getWidth(), 6.0f);
        g.setColour (Palette::green);
        g.fillRoundedRectangle (track.withWidth (juce::jmin (fill, track.getWidth())), 3.0f);
        return;
    }

    g.setFont (uiFont (12.0f, false));
    g.setColour (inApp && state == DownloadState::failed ? errorTextColour() : Palette::textDim);
    g.drawFittedText (getInstallerNote(), noteBounds.reduced (12, 6),
                      juce::Justification::centredLeft, 2, 0.9f);
}

bool UpdatePanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape with Shift, Ctrl or Alt is left alone; returning false lets JUCE offer the key to the
    // parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        close();
        return true;
    }
    return false;
}

void UpdatePanel::mouseDown (const juce::MouseEvent& event)
{
    // The buttons receive their own clicks, so this sees the card's bare surface, which does
    // nothing, and the dimmed area around it, which closes the panel.
    if (! cardBounds.contains (event.getPosition()))
        close();
}

} // namespace tl::ui
