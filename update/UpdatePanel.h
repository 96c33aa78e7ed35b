#pragma once

#include "update/UpdateService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tl::ui
{

// A link that opens its address through the platform layer: JUCE's own HyperlinkButton hands
// it to a shell on Linux.
class BrowserLink : public juce::HyperlinkButton
{
public:
    explicit BrowserLink (const juce::String& linkText);

    // The address as written, also the tooltip: juce::URL's own text drops the query.
    void setAddress (const juce::String& newAddress);
    const juce::String& getAddress() const noexcept { return address; }

protected:
    void clicked() override;
    void clicked (const juce::ModifierKeys&) override { clicked(); }

private:
    juce::String address;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserLink)
};

// The card over the whole editor that shows the last update check, the new release with its
// notes, the installer actions and the daily-check switch. It follows the shared service: the
// main view calls refresh on every change message while the panel is open.
class UpdatePanel : public juce::Component
{
public:
    enum class Mode { checking = 0, upToDate = 1, failed = 2, updateAvailable = 3 };

    explicit UpdatePanel (update::UpdateService& service);
    ~UpdatePanel() override;

    // Called after the panel has hidden itself.
    std::function<void()> onClose;

    // Shows the panel with its card's top-left corner at anchor (kept inside a 12-pixel margin).
    void open (juce::Point<int> anchor);

    // Texts, tooltips and which controls show, from the service; then lays out and repaints.
    void refresh();

    void close();

    Mode mode() const;

    // The card's texts for the service's present state.
    juce::String getTitle() const;
    juce::String getSubtitle() const;
    juce::String getInstallerNote() const;
    juce::Rectangle<int> getCardBounds() const noexcept { return cardBounds; }
    juce::Rectangle<int> getNoteBounds() const noexcept { return noteBounds; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    bool installsInApp() const;
    void primaryClicked();
    void paintReleaseBody (juce::Graphics& g, juce::Rectangle<int> body) const;
    void paintNoteBox (juce::Graphics& g) const;

    update::UpdateService& service;
    const juce::String host; // the program the installer note asks to close
    juce::Point<int> anchor;
    juce::Rectangle<int> cardBounds;
    juce::Rectangle<int> noteBounds;

    juce::TextButton primaryButton { "Download" };
    juce::TextButton skipButton { "Skip this version" };
    juce::TextButton browserButton { "Download in browser" };
    juce::TextButton retryButton { "Try again" };
    juce::TextButton closeButton { juce::CharPointer_UTF8 ("\xc3\x97") };
    BrowserLink notesLink { juce::CharPointer_UTF8 ("Release notes \xe2\x80\xba") };
    juce::ToggleButton autoCheckToggle { "Check for updates automatically" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatePanel)
};

// The text of the installer-note box for the service's current release and download; host is
// the program to close before installing (hostName).
juce::String installerNote (const update::UpdateService& service, const juce::String& host);

// "x.x / y.y MB" for a download at progress (0..1) of an installer of size bytes; empty while
// the progress (-1) or the size (0) isn't known.
juce::String downloadProgressText (double progress, juce::int64 size);

// The height of one release-note row: two lines (38) when the note is wider than `width` in
// the notes' font, else one (21).
int noteHeight (const juce::String& note, int width);

// Draws one note (a dot and up to two lines of text) at the top of `area` and takes its
// height from it.
void drawNoteLine (juce::Graphics& g, juce::Rectangle<int>& area, const juce::String& note, int height);

} // namespace tl::ui
