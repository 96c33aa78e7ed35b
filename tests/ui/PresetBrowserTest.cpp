#include "ui/PresetBrowser.h"
#include "ui/look/Palette.h"
#include "ui/look/SharedDefaultLook.h"
#include "support/SettingsHelpers.h"
#include "support/TempHome.h"
#include "EditorFixture.h"
#include "UiHarness.h"

#include <gtest/gtest.h>

using namespace tl;
using namespace tl::test::ui;
using tl::ui::PresetBrowser;
namespace Palette = tl::ui::Palette;

namespace
{
// Raw bytes, so that a comparison notices a rewrite that would still parse to the same preset. A
// file that cannot be read gives an empty block, which is why callers assert that the file exists
// first.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Depth-first search by exact button text: a child is tested before its own descendants, and the
// first match in child order wins. The parent itself is not tested.
juce::TextButton* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;
        if (auto* found = findButton (*child, text))
            return found;
    }
    return nullptr;
}

// Looks at direct children and goes no deeper, so an editor nested inside another component is not
// found. The same holds for findList below.
juce::TextEditor* findSearchBox (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            return editor;
    return nullptr;
}

juce::ListBox* findList (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* l = dynamic_cast<juce::ListBox*> (child))
            return l;
    return nullptr;
}

// The open alert window whose title is title, or nullptr.
juce::AlertWindow* findAlert (const juce::String& title)
{
    // Alerts are desktop windows, not children of the browser, so the whole desktop is searched. A
    // window that is still there but hidden does not count as open.
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            if (alert->getName() == title && alert->isVisible())
                return alert;
    return nullptr;
}

// The window's message: its description is the title, ". " and the message.
juce::String alertMessage (juce::AlertWindow& alert)
{
    // When the separator is absent the result is an empty string, so a window without that
    // description fails the comparison instead of passing by accident.
    return alert.getDescription().fromFirstOccurrenceOf (alert.getName() + ". ", false, false);
}

// A real click on a child of a top-level window of its own (an alert, the file dialog), through
// that window's peer.
void clickInWindow (juce::Component& window, juce::Component& child)
{
    auto* peer = window.getPeer();
    // A failed ASSERT leaves just this helper; the calling test runs on and fails at its next
    // check.
    ASSERT_NE (peer, nullptr);
    const auto position = window.getLocalPoint (&child, child.getLocalBounds().getCentre()).toFloat();
    // Kept across calls so that event times go on rising from one click to the next, however
    // quickly the test runs.
    static juce::int64 time = 0;
    const auto send = [&] (juce::ModifierKeys mods)
    {
        // Every event is at least 400 ms after the one before. If the clock stood still at t, the
        // press would come at t + 800 and the press of the next click at t + 2000, too far apart
        // to count as a double click.
        time = juce::jmax (juce::Time::currentTimeMillis(), time + 400);
        // Code that asks for the global modifier state instead of the event's own sees the same
        // buttons.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    };
    // A move without buttons comes first, so the window knows which component is under the mouse
    // before the press; the last call is the release.
    send ({});
    send (juce::ModifierKeys::leftButtonModifier);
    send ({});
    juce::ModifierKeys::currentModifiers = {};
}

// Finds the button at whatever depth the window nests it, and names the missing text when there is
// none.
void clickButtonOf (juce::Component& window, const juce::String& text)
{
    auto* b = findButton (window, text);
    ASSERT_NE (b, nullptr) << text;
    clickInWindow (window, *b);
}

// Closes whatever alert windows a test left open.
void dismissAlerts()
{
    auto& desktop = juce::Desktop::getInstance();
    // Counts down because closing a window can take it off the desktop; the indexes still to be
    // visited stay valid.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            alert->exitModalState (0);
    // Leaving the modal state is completed through the message loop, so the callbacks run here,
    // while the objects they refer to still exist.
    pump (50);
}
} // namespace

//==============================================================================
class PresetBrowserTest : public test::TempHomeTest
{
protected:
    void SetUp() override
    {
        // Stands in for the editor that would host the page: it counts the close requests and
        // hides the browser, so a test that goes on after a close has to show it again.
        browser.onClose = [this]
        {
            ++closes;
            browser.setVisible (false);
        };
        // The expected coordinates in the layout tests hold for this size.
        browser.setSize (1200, 760);
        browser.setVisible (true);
        window = std::make_unique<UiWindow> (browser);
        browser.refresh();
        pump (20);
    }

    // Alerts go first, while the browser that opened them is alive, and then the window that shows
    // the browser. The members are destroyed after this.
    void TearDown() override
    {
        dismissAlerts();
        window.reset();
    }

    // Takes a point in the browser's coordinates, which is what rowPoint() and sidebarBoundsOf()
    // supply.
    void click (juce::Point<int> p) { window->click (p.toFloat()); }
    void clickOn (juce::Component& c) { window->click (window->centreOf (c)); }

    // Returns -1 for a key the sidebar does not have, so a missing item cannot be mistaken for an
    // empty one with count 0.
    int countOf (const juce::String& key) const
    {
        for (const auto& item : browser.getSidebarItems())
            if (item.key == key)
                return item.count;
        return -1;
    }

    // An unknown key gives an empty rectangle, so clickSidebar() would click at 0, 0 and leave the
    // selection to the checks that follow.
    juce::Rectangle<int> sidebarBoundsOf (const juce::String& key) const
    {
        for (const auto& item : browser.getSidebarItems())
            if (item.key == key)
                return item.bounds;
        return {};
    }

    void clickSidebar (const juce::String& key) { click (sidebarBoundsOf (key).getCentre()); }

    // These accessors dereference at once: the child has to exist, and button() needs the exact
    // text. For a button that may be absent, call findButton() and test for nullptr.
    juce::ListBox& list() { return *findList (browser); }
    juce::TextEditor& search() { return *findSearchBox (browser); }
    juce::TextButton& button (const juce::String& text) { return *findButton (browser, text); }

    // A point inside list row `row` at x from the row's left, in the browser's coordinates.
    juce::Point<int> rowPoint (int row, int x)
    {
        // The position allows for the scrolling of the list, so a row that is scrolled out of view
        // gives a point outside the list.
        const auto r = list().getRowPosition (row, true);
        return browser.getLocalPoint (&list(), juce::Point<int> (r.getX() + x, r.getCentreY()));
    }

    // Types into the search box as a user would: click it, then keys.
    void typeSearch (const juce::String& text)
    {
        clickOn (search());
        // The new text replaces the old, so successive calls search for one word at a time and do
        // not append.
        search().selectAll();
        window->typeText (text);
        pump (20); // the editor reports text changes asynchronously
    }

    // Returns whether something used the key. The pump lets the effects of the key arrive before
    // the caller checks them.
    bool press (const juce::KeyPress& key)
    {
        const bool used = window->keyPress (key);
        pump (20);
        return used;
    }

    // Clicks the row that shows the named preset.
    void clickRowOf (const juce::String& name)
    {
        // Takes the first row with exactly this name. The row must be on screen to be hit, which
        // is why callers narrow the list with a search first.
        const int row = namesShown().indexOf (name);
        ASSERT_GE (row, 0) << name;
        click (rowPoint (row, 200));
        ASSERT_NE (browser.selectedPreset(), nullptr);
        ASSERT_EQ (browser.selectedPreset()->name, name);
    }

    // Rows hold positions in the library's preset array, not presets. The reference is good until
    // that array changes, for example through a rescan.
    const PresetInfo& entryOfRow (int row) const
    {
        return processor.library.presets.getReference (browser.getRows()[row]);
    }

    // Names in the order of the rows, so a comparison with a whole array checks the order and the
    // count as well as the content.
    juce::StringArray namesShown() const
    {
        juce::StringArray names;
        for (int row = 0; row < browser.getRows().size(); ++row)
            names.add (entryOfRow (row).name);
        return names;
    }

    // A user preset file named after the preset, Dynamics Amount 12.
    static bool writeTextFileTo (const juce::String& name)
    {
        const auto file = presetsFolder().getChildFile (name + ".tlpreset");
        return file.getParentDirectory().createDirectory().wasOk()
               && file.replaceWithText (test::presetText ("name=\"" + name + "\"", "<Param id=\"dyn_macro\" value=\"12\"/>"));
    }

    // The order of declaration matters: members are destroyed in reverse, so the window goes
    // before the browser, the browser before the processor it refers to, and the look last.
    tl::ui::SharedDefaultLook look;
    TavorlineProcessor processor;
    PresetBrowser browser { processor };
    std::unique_ptr<UiWindow> window;
    int closes = 0;
};

TEST_F (PresetBrowserTest, LaysOutAtTheDesignBounds)
{
    using R = juce::Rectangle<int>;
    // The top row ends 16 from the right edge, as it starts 16 from the left: Import ends at 1056,
    // 8 further Save starts at 1064, and 1064 + 120 = 1184 of 1200.
    EXPECT_EQ (button ("Back").getBounds(), R (16, 24, 84, 32));
    EXPECT_EQ (button ("Import").getBounds(), R (972, 24, 84, 32));
    EXPECT_EQ (button ("Save as new").getBounds(), R (1064, 24, 120, 32));
    EXPECT_EQ (search().getBounds(), R (240, 24, 716, 32));
    EXPECT_EQ (browser.getSidebarArea(), R (16, 76, 220, 668));
    EXPECT_EQ (browser.getDetailArea(), R (872, 76, 312, 668));
    EXPECT_EQ (browser.getListHeaderArea(), R (252, 76, 604, 28));
    // The list reaches 4 beyond its header on both sides (248 against 252, 860 against 856) and
    // ends level with the side panels: 148 + 596 = 76 + 668 = 744.
    EXPECT_EQ (list().getBounds(), R (248, 148, 612, 596));
    EXPECT_EQ (list().getRowHeight(), 40);

    EXPECT_EQ (search().getTextToShowWhenEmpty(), "Search presets, tags, authors");
    EXPECT_EQ (search().getTitle(), "Search presets");

    // Chips in a row from x 248, at least 44 wide, 6 apart, in their order.
    const juce::StringArray chips { "All", "Lead", "Bright", "Airy", "Warm", "Wide", "Double", "Dry", "FX" };
    int x = 248;
    for (const auto& text : chips)
    {
        const auto b = button (text).getBounds();
        EXPECT_EQ (b.getX(), x) << text;
        EXPECT_EQ (b.getY(), 110) << text;
        EXPECT_EQ (b.getHeight(), 28) << text;
        EXPECT_GE (b.getWidth(), 44) << text;
        x = b.getRight() + 6;
    }
    EXPECT_LT (x, browser.getDetailArea().getX()); // the chips stay clear of the detail panel
    // Both are above the minimum check's reach if widths were fixed; this one shows that the width
    // follows the text.
    EXPECT_GT (button ("Double").getWidth(), button ("FX").getWidth());

    // Sidebar: headers 30 high, items 34, the second header 10 further down.
    EXPECT_EQ (sidebarBoundsOf ("*"), R (24, 120, 204, 34));
    // Items are 36 apart, 34 plus a gap of 2: two steps lead from 120 to 192. The next group adds
    // 36, the extra 10, and a header of 30 with its gap of 2, which gives 270; six more steps give
    // 486.
    EXPECT_EQ (sidebarBoundsOf ("User"), R (24, 192, 204, 34));
    EXPECT_EQ (sidebarBoundsOf ("Start Here"), R (24, 270, 204, 34));
    EXPECT_EQ (sidebarBoundsOf ("FX"), R (24, 486, 204, 34));
}

TEST_F (PresetBrowserTest, FreshInstanceOpensOnStartHereWithItsCounts)
{
    EXPECT_EQ (browser.getSelectedKey(), "Start Here");
    EXPECT_EQ (browser.listTitle(), "Start Here");
    EXPECT_EQ (browser.listCountText(), "5 presets");
    EXPECT_EQ (browser.getSelectedRow(), 0);
    EXPECT_EQ (list().getSelectedRow(), 0);
    EXPECT_TRUE (button ("Load preset").isEnabled());

    // The seven category counts add up to the 60 of "*" (5 + 12 + 12 + 10 + 9 + 6 + 6), so a
    // preset that is added or moved to another category changes these numbers. Favourites and User
    // are empty because the home folder is fresh.
    const std::pair<const char*, int> counts[] = {
        { "*", 60 }, { "#fav", 0 }, { "User", 0 }, { "Start Here", 5 }, { "Pop", 12 }, { "Hip-Hop / Rap", 12 },
        { "R&B / Soul", 10 }, { "Rock / Indie", 9 }, { "Speech / Podcast", 6 }, { "FX", 6 }
    };
    for (const auto& [key, count] : counts)
        EXPECT_EQ (countOf (key), count) << key;

    // One hit reads "1 preset".
    clickSidebar ("*");
    typeSearch ("whisper");
    EXPECT_EQ (namesShown(), juce::StringArray ({ "Whisper Intro" }));
    EXPECT_EQ (browser.listCountText(), "1 preset");
}

TEST_F (PresetBrowserTest, DetailPanelSummarisesTheSelectedPreset)
{
    const auto* entry = browser.selectedPreset();
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->name, "Start Here");
    // The middle dot is written as its two UTF-8 bytes, so the string has to go through
    // CharPointer_UTF8 to be read correctly.
    EXPECT_EQ (PresetBrowser::detailSubtitle (*entry), juce::String (juce::CharPointer_UTF8 ("Start Here \xc2\xb7 Brevik")));
    EXPECT_TRUE (entry->note.startsWith ("The default chain"));

    // The summary follows the order of the chain: index 0 is Dynamics, 1 Tone and 3 Finish. The
    // checks on the second preset below rely on those positions.
    const auto chain = browser.chainSummary (*entry);
    EXPECT_EQ (chain[0].module, "Dynamics");
    EXPECT_EQ (chain[3].module, "Finish");
    for (const auto& row : chain)
    {
        EXPECT_TRUE (row.on) << row.module;
        EXPECT_FALSE (row.character.isEmpty()) << row.module;
    }

    // "Warm Lead": Vintage dynamics at 45 %, R&B tone.
    clickSidebar ("*");
    typeSearch ("warm lead");
    clickRowOf ("Warm Lead");
    const auto warm = browser.chainSummary (*browser.selectedPreset());
    EXPECT_EQ (warm[0].character, "Vintage");
    EXPECT_FLOAT_EQ (warm[0].amount, 45.0f);
    EXPECT_EQ (warm[1].character, "R&B");

    using R = juce::Rectangle<int>;
    EXPECT_EQ (button ("Load preset").getBounds(), R (892, 686, 272, 40));
    // The lock buttons form a grid of two by two with a gap of 8 across (892 + 132 + 8 = 1032) and
    // 10 down; the Load button spans both columns, 132 + 8 + 132 = 272.
    EXPECT_EQ (button ("Dynamics").getBounds(), R (892, 604, 132, 30));
    EXPECT_EQ (button ("Tone").getBounds(), R (1032, 604, 132, 30));
    EXPECT_EQ (button ("Space").getBounds(), R (892, 640, 132, 30));
    EXPECT_EQ (button ("Finish").getBounds(), R (1032, 640, 132, 30));
    EXPECT_EQ (button ("Tone").getTooltip(), "Keep my Tone settings when loading or stepping through presets");
}

TEST_F (PresetBrowserTest, IsHiddenUntilShownAndStartsOnPopAfterAPaste)
{
    // Unlike the fixture's browser, this one has not been refreshed yet, so it still has the key
    // it was constructed with.
    PresetBrowser fresh (processor);
    EXPECT_FALSE (fresh.isVisible());
    EXPECT_EQ (fresh.getSelectedKey(), "Pop");

    // A pasted chain is in no list: the first showing stays on "Pop", later ones on the last shown.
    auto& library = processor.library;
    // Importing the chain's own text leaves the settings as they were but detaches them from the
    // named preset, which is the state this test needs.
    ASSERT_TRUE (library.importChainText (library.exportChainText(), 0));
    fresh.setSize (1200, 760);
    fresh.refresh();
    EXPECT_EQ (fresh.getSelectedKey(), "Pop");
    browser.refresh();
    // SetUp had already shown this browser on "Start Here", so that is the list it stays on.
    EXPECT_EQ (browser.getSelectedKey(), "Start Here");
}

TEST_F (PresetBrowserTest, OpensOnTheCurrentPresetsCategoryAndRow)
{
    auto& library = processor.library;
    const int warm = library.indexOfId ("factory:Warm Lead");
    library.loadPreset (library.indexOfId ("factory:Punchy Rap Lead"), 0);
    // The preset was loaded through the library and not by a click, so refresh() is what makes the
    // browser follow it.
    browser.refresh();
    EXPECT_EQ (browser.getSelectedKey(), "Hip-Hop / Rap");
    ASSERT_NE (browser.selectedPreset(), nullptr);
    EXPECT_EQ (browser.selectedPreset()->name, "Punchy Rap Lead");
    EXPECT_EQ (list().getSelectedRow(), browser.getSelectedRow());

    library.loadPreset (warm, 0);
    browser.refresh();
    EXPECT_EQ (browser.getSelectedKey(), "Start Here");
    EXPECT_EQ (browser.selectedPreset()->name, "Warm Lead");

    // A current preset far down its list is scrolled into view.
    ASSERT_TRUE (presetsFolder().createDirectory());
    // The numbers run from 10 to 39, all with two digits, so that sorting by name agrees with
    // counting: "Take 39" is row 29.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE (userPresetFile ("Take " + juce::String (i + 10)).replaceWithText (
            test::presetText ("name=\"Take " + juce::String (i + 10) + "\"")));
    // The files were written behind the library's back. It must rescan before indexOfId() can find
    // the new preset.
    library.rescan();
    library.loadPreset (library.indexOfId ("user:Take 39"), 0);
    browser.refresh();
    EXPECT_EQ (browser.getSelectedKey(), "User");
    EXPECT_EQ (browser.getSelectedRow(), 29);
    // A list 596 high holds 14 whole rows of 40. Row 29 starts at 29 * 40 = 1160, so without
    // scrolling it would lie far below the visible part.
    const auto row = list().getRowPosition (29, true);
    EXPECT_TRUE (list().getLocalBounds().contains (row)) << row.toString();
}

TEST_F (PresetBrowserTest, StarClicksToggleFavouritesAtOnce)
{
    const auto amber = Palette::amber;
    const auto starArea = [this] (int row)
    {
        // rowPoint() gives the vertical centre of the row, so 20 less is the top of a row of 40.
        // The area covers x 8 to 32 of the row, and the star clicks below land in its middle, at
        // 20.
        return juce::Rectangle<int> (8, 0, 24, 40).withPosition (rowPoint (row, 8).withY (rowPoint (row, 0).y - 20));
    };
    // No amber may be there beforehand, or finding it after the click would prove nothing.
    EXPECT_FALSE (anyPixelNear (snapshot (browser), starArea (1), amber, 30));

    click (rowPoint (1, 20));
    EXPECT_EQ (countOf ("#fav"), 1);
    EXPECT_TRUE (processor.library.isFavourite (entryOfRow (1)));
    EXPECT_TRUE (anyPixelNear (snapshot (browser), starArea (1), amber, 30)); // the filled star, in amber
    // The favourite is on disk straight after the click, stored under the preset's id and not its
    // row.
    EXPECT_TRUE (presetRoot().getChildFile ("favourites.txt").loadFileAsString().contains ("factory:Clean Lead"));

    // Further right a click only selects.
    click (rowPoint (2, 200));
    EXPECT_EQ (countOf ("#fav"), 1);
    EXPECT_EQ (browser.getSelectedRow(), 2);

    clickSidebar ("#fav");
    EXPECT_EQ (browser.listTitle(), "Favorites");
    EXPECT_EQ (namesShown(), juce::StringArray ({ "Clean Lead" }));

    // Unstarring in the favourites list empties it at once.
    click (rowPoint (0, 20));
    // The row just clicked disappears with its star, so there is no selection left and nothing to
    // load.
    EXPECT_EQ (countOf ("#fav"), 0);
    EXPECT_TRUE (browser.getRows().isEmpty());
    EXPECT_EQ (browser.getSelectedRow(), -1);
    EXPECT_FALSE (button ("Load preset").isEnabled());
    EXPECT_EQ (browser.listCountText(), "0 presets");
    EXPECT_EQ (browser.emptyListText(), "Click the star next to a preset to add it here.");
    // The message is drawn by the browser and is no component, so the test looks for its colour in
    // a strip 400 by 30 around the centre of the list.
    EXPECT_TRUE (anyPixelNear (snapshot (browser), list().getBounds().withSizeKeepingCentre (400, 30), Palette::muted, 40));

    clickSidebar ("*");
    typeSearch ("no such preset anywhere");
    EXPECT_EQ (browser.emptyListText(), "No presets match.");
    EXPECT_EQ (browser.listCountText(), "0 presets");
}

TEST_F (PresetBrowserTest, TagsAndSearchIgnoreLetterCase)
{
    ASSERT_TRUE (userPresetFile ("Mine").getParentDirectory().createDirectory());
    ASSERT_TRUE (userPresetFile ("Mine").replaceWithText (
        test::presetText ("name=\"Quiet Take\" author=\"Someone\" tags=\"airy, LEAD\" note=\"For the Bridge\"")));
    // refresh() also picks up files that appeared in the presets folder; no separate rescan is
    // needed here.
    browser.refresh();
    clickSidebar ("*");
    EXPECT_EQ (countOf ("User"), 1);

    // The file spells its tag "airy" and the chip says "Airy"; both presets checked below must
    // pass the filter for the cases after it to mean anything.
    clickOn (button ("Airy"));
    EXPECT_EQ (browser.getSelectedTag(), "Airy");
    EXPECT_TRUE (button ("Airy").getToggleState());
    EXPECT_FALSE (button ("All").getToggleState());
    EXPECT_TRUE (namesShown().contains ("Quiet Take"));
    EXPECT_TRUE (namesShown().contains ("Airy Ballad"));
    EXPECT_FALSE (namesShown().contains ("Warm Lead"));
    for (int row = 0; row < browser.getRows().size(); ++row)
        EXPECT_TRUE (entryOfRow (row).tags.joinIntoString (",").containsIgnoreCase ("airy")) << entryOfRow (row).name;

    // Search and tag together: name, tags, author, category and note, any letter case.
    struct Case { const char* typed; const char* found; const char* missing; };
    // The Airy chip stays on during these searches. Both presets carry that tag, so the typed text
    // alone decides which one remains.
    for (const auto& c : { Case { "QUIET", "Quiet Take", "Airy Ballad" },
                           Case { "someone", "Quiet Take", "Airy Ballad" },
                           Case { "bridge", "Quiet Take", "Airy Ballad" },
                           Case { "DUCKING", "Airy Ballad", "Quiet Take" },
                           Case { "user", "Quiet Take", "Airy Ballad" } })
    {
        typeSearch (c.typed);
        EXPECT_TRUE (namesShown().contains (c.found)) << c.typed;
        EXPECT_FALSE (namesShown().contains (c.missing)) << c.typed;
    }

    clickOn (button ("All"));
    typeSearch ("brevik");
    // There are 61 presets here. The user's own is by "Someone", so searching for the factory
    // author leaves 60.
    EXPECT_EQ (browser.getRows().size(), 60);
    typeSearch ("PODCAST");
    EXPECT_EQ (browser.getRows().size(), 6);
}

TEST_F (PresetBrowserTest, EscapeClearsTheSearchThenCloses)
{
    clickSidebar ("FX");
    ASSERT_EQ (browser.getRows().size(), 6);
    typeSearch ("zz");
    EXPECT_EQ (search().getText(), "zz");
    EXPECT_TRUE (browser.getRows().isEmpty());
    EXPECT_EQ (browser.emptyListText(), "No presets match.");

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    pump (100); // a text-change message would come asynchronously
    EXPECT_EQ (search().getText(), "");
    EXPECT_EQ (closes, 0);
    EXPECT_EQ (browser.getRows().size(), 6);
    EXPECT_EQ (browser.listCountText(), "6 presets");
    EXPECT_EQ (browser.getSelectedRow(), 0);
    EXPECT_TRUE (button ("Load preset").isEnabled());

    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
}

TEST_F (PresetBrowserTest, EscapeWithTheBrowserFocusedClosesAndModifiedEscapeDoesNot)
{
    browser.grabKeyboardFocus();
    // The key is reported as unused, so it stays available to whatever receives keys after the
    // browser.
    EXPECT_FALSE (press (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
}

TEST_F (PresetBrowserTest, ReturnAndDoubleClickLoadAndClose)
{
    // The list shown is "Start Here", whose rows 0 to 4 are Start Here, Clean Lead, Warm Lead,
    // Bright Lead and Backing Vox. The row numbers below depend on that order.
    auto& library = processor.library;

    // A click gives the list the focus; Return there loads the row.
    click (rowPoint (2, 200));
    EXPECT_TRUE (list().hasKeyboardFocus (true));
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (library.getCurrentId(), "factory:Warm Lead");
    // Checks that the sound itself changed and not just the current id: 3 is the Vintage character
    // of this preset.
    EXPECT_EQ (test::parameterValue (processor, "dyn_char"), 3.0f);
    EXPECT_EQ (closes, 1);

    // Return with the browser itself focused.
    browser.setVisible (true);
    browser.refresh();
    list().selectRow (3);
    browser.grabKeyboardFocus();
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (library.getCurrentId(), "factory:Bright Lead");
    EXPECT_EQ (closes, 2);

    browser.setVisible (true);
    browser.refresh();
    window->doubleClick (rowPoint (4, 200).toFloat());
    EXPECT_EQ (library.getCurrentId(), "factory:Backing Vox");
    EXPECT_EQ (closes, 3);

    // The Load button does the same.
    browser.setVisible (true);
    browser.refresh();
    click (rowPoint (0, 200));
    clickOn (button ("Load preset"));
    EXPECT_EQ (library.getCurrentId(), "factory:Start Here");
    EXPECT_EQ (closes, 4);
}

// A listed file that changed or went away since the list was built: the settings stay, the
// page stays open and says why, and the entry leaves the list.
TEST_F (PresetBrowserTest, AnUnreadablePresetIsReportedAndChangesNothing)
{
    for (const char* name : { "Broken", "Gone", "Kept" })
        ASSERT_TRUE (writeTextFileTo (name));
    test::setParameter (processor, "dyn_macro", 66.0f);
    browser.refresh();
    clickSidebar ("User");
    ASSERT_EQ (namesShown(), juce::StringArray ({ "Broken", "Gone", "Kept" }));

    clickRowOf ("Broken");
    ASSERT_TRUE (presetsFolder().getChildFile ("Broken.tlpreset").replaceWithText ("garbage"));
    clickOn (button ("Load preset"));
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Load") != nullptr; }));
    EXPECT_EQ (alertMessage (*findAlert ("Load")), "Broken.tlpreset is not a Tavorline preset.");
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (browser.isVisible());
    EXPECT_EQ (test::parameterValue (processor, "dyn_macro"), 66.0f);
    EXPECT_EQ (processor.library.getCurrentId(), "factory:Start Here");
    EXPECT_EQ (namesShown(), juce::StringArray ({ "Gone", "Kept" }));
    EXPECT_EQ (countOf ("User"), 2);
    dismissAlerts();

    // Return in the list, for a file that is gone.
    clickRowOf ("Gone");
    ASSERT_TRUE (presetsFolder().getChildFile ("Gone.tlpreset").deleteFile());
    EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::returnKey)));
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Load") != nullptr; }));
    EXPECT_EQ (alertMessage (*findAlert ("Load")), "Gone.tlpreset is missing.");
    EXPECT_EQ (closes, 0);
    EXPECT_EQ (test::parameterValue (processor, "dyn_macro"), 66.0f);
    EXPECT_EQ (namesShown(), juce::StringArray ({ "Kept" }));
    ASSERT_NE (browser.selectedPreset(), nullptr);
    EXPECT_EQ (browser.selectedPreset()->name, "Kept");
    dismissAlerts();

    // The one still readable loads as ever.
    clickRowOf ("Kept");
    clickOn (button ("Load preset"));
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (processor.library.getCurrentId(), "user:Kept");
    EXPECT_EQ (test::parameterValue (processor, "dyn_macro"), 12.0f);
}

// The list's rows are renumbered by a rescan; the selection stays with its preset.
TEST_F (PresetBrowserTest, ARescanKeepsTheSelectionOnTheSamePreset)
{
    ASSERT_TRUE (writeTextFileTo ("User B"));
    ASSERT_TRUE (writeTextFileTo ("User C"));
    auto& library = processor.library;
    ASSERT_TRUE (library.importChainText (library.exportChainText(), 0)); // the current preset is in no list
    browser.refresh();
    clickSidebar ("User");
    clickRowOf ("User C");

    ASSERT_TRUE (writeTextFileTo ("User A"));
    browser.refresh();
    EXPECT_EQ (browser.getSelectedKey(), "User");
    EXPECT_EQ (namesShown(), juce::StringArray ({ "User A", "User B", "User C" }));
    ASSERT_NE (browser.selectedPreset(), nullptr);
    EXPECT_EQ (browser.selectedPreset()->name, "User C");
    EXPECT_EQ (list().getSelectedRow(), 2);
}

TEST_F (PresetBrowserTest, ImportSelectsTheImportedPreset)
{
    ASSERT_TRUE (writeTextFileTo ("User B"));
    ASSERT_TRUE (writeTextFileTo ("User C"));
    browser.refresh();
    clickSidebar ("User");
    clickRowOf ("User C");

    const auto source = tempHome.home().getChildFile ("Downloads");
    const auto a = source.getChildFile ("User A.tlpreset");
    const auto z = source.getChildFile ("User Z.tlpreset");
    ASSERT_TRUE (source.createDirectory());
    ASSERT_TRUE (a.replaceWithText (test::presetText ("name=\"User A\"")));
    ASSERT_TRUE (z.replaceWithText (test::presetText ("name=\"User Z\"")));

    browser.importFiles ({ a });
    ASSERT_NE (browser.selectedPreset(), nullptr);
    EXPECT_EQ (browser.selectedPreset()->name, "User A");
    EXPECT_EQ (list().getSelectedRow(), 0);

    // Several at once: the first of them, also when its name had to change.
    browser.importFiles ({ a, z });
    EXPECT_EQ (namesShown(), juce::StringArray ({ "User A 2", "User A", "User B", "User C", "User Z" }));
    ASSERT_NE (browser.selectedPreset(), nullptr);
    EXPECT_EQ (browser.selectedPreset()->name, "User A 2");
    EXPECT_EQ (processor.library.getCurrentId(), "factory:Start Here");

    // Only failures: the selection stays where it was.
    clickRowOf ("User B");
    browser.importFiles ({ source.getChildFile ("missing.tlpreset") });
    ASSERT_NE (browser.selectedPreset(), nullptr);
    EXPECT_EQ (browser.selectedPreset()->name, "User B");
}

TEST_F (PresetBrowserTest, LocksFollowTheLockMaskAndKeepTheirModule)
{
    auto& tone = button ("Tone");
    clickOn (tone);
    EXPECT_TRUE (tone.getToggleState());
    // One bit for each locked module, in the order of the chain: 1 is Dynamics, 2 Tone and 8
    // Finish.
    EXPECT_EQ (processor.getLockMask(), 2);
    clickOn (button ("Finish"));
    EXPECT_EQ (processor.getLockMask(), 2 | 8);
    clickOn (button ("Finish"));
    EXPECT_EQ (processor.getLockMask(), 2);
    EXPECT_FALSE (processor.undoManager.canUndo()); // not an undo step

    // Loading keeps every tone_ value, and only those.
    test::setParameter (processor, "tone_macro", 77.0f);
    test::setParameter (processor, "tone_air", -2.0f);
    // Taken after the two changes, so the comparison would notice if loading put the preset's tone
    // values back.
    const auto before = processor.getSettings();
    clickSidebar ("*");
    typeSearch ("warm lead");
    clickRowOf ("Warm Lead");
    clickOn (button ("Load preset"));
    const auto after = processor.getSettings();
    for (const auto& [id, value] : test::differences (after, before))
        EXPECT_FALSE (juce::String (id).startsWith ("tone_")) << id;
    EXPECT_EQ (after.tone_macro, 77.0f);
    EXPECT_EQ (after.tone_char, before.tone_char);
    // Shows that the preset really was loaded. Without this, a load that did nothing would pass
    // the loop above.
    EXPECT_EQ (after.dyn_char, 3); // Vintage from the preset

    // The mask travels with the state, and a browser on the restored instance shows it.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    TavorlineProcessor restored;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (restored.getLockMask(), 2);
    PresetBrowser other (restored);
    other.setSize (1200, 760);
    other.refresh();
    const juce::StringArray names { "Dynamics", "Tone", "Space", "Finish" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (findButton (other, names[i])->getToggleState(), i == 1) << names[i];

    // Changed elsewhere (another editor): the next showing mirrors it.
    processor.setLockMask (1);
    browser.setVisible (true);
    browser.refresh();
    EXPECT_TRUE (button ("Dynamics").getToggleState());
    EXPECT_FALSE (button ("Tone").getToggleState());
}

//==============================================================================
class PresetBrowserSaveTest : public PresetBrowserTest
{
protected:
    // The window opens through the message loop, so this waits for it; if it does not come in time
    // the result is nullptr, which callers must check.
    juce::AlertWindow* openSaveDialog()
    {
        clickOn (button ("Save as new"));
        pumpUntil ([] { return findAlert ("Save as new preset") != nullptr; });
        return findAlert ("Save as new preset");
    }

    // Saves through the dialog with the typed name; returns the prompt shown next, if any.
    void saveAs (const juce::String& name)
    {
        auto* dialog = openSaveDialog();
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name);
        clickButtonOf (*dialog, "Save");
        // Waits until the browser has let go of the dialog, then pumps a little longer so that
        // what follows the answer, such as a prompt or an error window, can appear.
        pumpUntil ([this] { return browser.getSaveDialog() == nullptr; });
        pump (30);
    }

    // Expects the prompt to be on its way already, so call it after saveAs() with a name that is
    // taken. It returns once the browser has dropped the prompt.
    void answerReplacePrompt (const juce::String& answer)
    {
        ASSERT_TRUE (pumpUntil ([] { return findAlert ("Replace preset?") != nullptr; }));
        clickButtonOf (*findAlert ("Replace preset?"), answer);
        pumpUntil ([this] { return browser.getReplacePrompt() == nullptr; });
        pump (30);
    }
};

TEST_F (PresetBrowserSaveTest, SuggestsANameAndReportsAnEmptyOne)
{
    auto* dialog = openSaveDialog();
    ASSERT_NE (dialog, nullptr);
    // The name comes from the preset in use with " (mine)" added, and the tags are carried over;
    // the note starts empty.
    EXPECT_EQ (dialog->getTextEditorContents ("name"), "Start Here (mine)");
    EXPECT_EQ (dialog->getTextEditorContents ("tags"), "Lead");
    EXPECT_EQ (dialog->getTextEditorContents ("note"), "");
    EXPECT_EQ (alertMessage (*dialog), "Saved to your User folder:\n" + presetsFolder().getFullPathName());
    EXPECT_NE (findButton (*dialog, "Cancel"), nullptr);

    writeGallery (*dialog, "preset-browser-save-dialog", 1.0f);

    // Cancel writes nothing.
    clickButtonOf (*dialog, "Cancel");
    pumpUntil ([this] { return browser.getSaveDialog() == nullptr; });
    EXPECT_EQ (browser.getSaveDialog(), nullptr);
    // The User folder is not even created until something is saved.
    EXPECT_FALSE (presetsFolder().exists());

    // A name made of spaces counts as empty.
    saveAs ("   ");
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Could not save") != nullptr; }));
    EXPECT_EQ (alertMessage (*findAlert ("Could not save")), "Please type a name.");
    EXPECT_EQ (browser.getSaveDialog(), nullptr); // closed: the user starts again
    EXPECT_EQ (countOf ("User"), 0);
}

TEST_F (PresetBrowserSaveTest, ListsTheNewPresetUnderUserSelected)
{
    saveAs ("Start Here (mine)");
    const auto file = presetsFolder().getChildFile ("Start Here (mine).tlpreset");
    ASSERT_TRUE (file.existsAsFile());
    // No file of that name existed, so the save goes through without a question.
    EXPECT_EQ (findAlert ("Replace preset?"), nullptr);
    EXPECT_EQ (browser.getSelectedKey(), "User");
    EXPECT_EQ (countOf ("User"), 1);
    ASSERT_NE (browser.selectedPreset(), nullptr);
    EXPECT_EQ (browser.selectedPreset()->name, "Start Here (mine)");
    EXPECT_EQ (processor.library.getCurrentId(), "user:Start Here (mine)");
    EXPECT_EQ (browser.selectedPreset()->tags, juce::StringArray ({ "Lead" }));
}

TEST_F (PresetBrowserSaveTest, AsksBeforeReplacingAFileAndCancelKeepsItByteForByte)
{
    saveAs ("Take");
    const auto file = presetsFolder().getChildFile ("Take.tlpreset");
    ASSERT_TRUE (file.existsAsFile());
    const auto original = bytesOf (file);

    // With a changed setting, a save that went ahead despite Cancel would alter the bytes of the
    // file.
    test::setParameter (processor, "dyn_macro", 80.0f);

    // The same name, and a different name with the same file name.
    for (const char* name : { "Take", "  Take?" })
    {
        saveAs (name);
        if (juce::String (name) == "Take")
            if (pumpUntil ([] { return findAlert ("Replace preset?") != nullptr; }))
                writeGallery (*findAlert ("Replace preset?"), "preset-browser-replace-prompt", 1.0f);
        answerReplacePrompt ("Cancel");
        EXPECT_EQ (bytesOf (file), original) << name;
        // Counts the files in subfolders too, so a copy left under another name would show.
        EXPECT_EQ (presetsFolder().findChildFiles (juce::File::findFiles, true).size(), 1) << name;
        EXPECT_EQ (processor.library.getCurrentId(), "user:Take") << name;
    }

    // Escape also cancels.
    saveAs ("Take");
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Replace preset?") != nullptr; }));
    // The prompt is a window of its own, so the key goes to its peer and not through the fixture's
    // window.
    findAlert ("Replace preset?")->getPeer()->handleKeyPress (juce::KeyPress::escapeKey, 0);
    pumpUntil ([this] { return browser.getReplacePrompt() == nullptr; });
    EXPECT_EQ (bytesOf (file), original);

    saveAs ("Take");
    answerReplacePrompt ("Replace");
    EXPECT_NE (bytesOf (file), original);
    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    // Reads the value back from the file, which proves that the new settings were written and not
    // merely that some bytes differ.
    EXPECT_EQ (readPresetXml (*xml).dyn_macro, 80.0f);
    EXPECT_EQ (countOf ("User"), 1);
}

// One name, one preset: saving under the name of a preset kept in another file asks first, and
// Replace writes into that file.
TEST_F (PresetBrowserSaveTest, AsksBeforeSavingUnderAnotherPresetsNameAndReplacesItsFile)
{
    const auto older = presetsFolder().getChildFile ("sub").getChildFile ("Older take.tlpreset");
    ASSERT_TRUE (older.getParentDirectory().createDirectory());
    ASSERT_TRUE (older.replaceWithText (test::presetText ("name=\"Take\"")));
    browser.refresh();
    test::setParameter (processor, "dyn_macro", 80.0f);

    saveAs ("Take");
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Replace preset?") != nullptr; }));
    EXPECT_TRUE (alertMessage (*findAlert ("Replace preset?")).contains ("\"Older take.tlpreset\"."));
    answerReplacePrompt ("Replace");

    EXPECT_FALSE (presetsFolder().getChildFile ("Take.tlpreset").exists());
    EXPECT_EQ (readPresetXml (*juce::XmlDocument::parse (older)).dyn_macro, 80.0f);
    EXPECT_EQ (countOf ("User"), 1);
    EXPECT_EQ (processor.library.getCurrentId(), "user:Take");
    ASSERT_NE (browser.selectedPreset(), nullptr);
    EXPECT_EQ (browser.selectedPreset()->file, older);
}

//==============================================================================
TEST_F (PresetBrowserTest, ImportsTheGoodFileReportsTheBadOneAndShowsUser)
{
    // The file name and the preset name differ on purpose: the copy keeps the file name "Good
    // Take", while the list shows "Borrowed Lead".
    const auto source = tempHome.home().getChildFile ("Downloads");
    const auto good = source.getChildFile ("Good Take.tlpreset");
    const auto bad = source.getChildFile ("bad.tlpreset");
    ASSERT_TRUE (source.createDirectory());
    ASSERT_TRUE (good.replaceWithText (test::presetText ("name=\"Borrowed Lead\" author=\"Friend\" tags=\"Lead, Warm\"")));
    // Well-formed XML with the wrong root element, so it is refused for what it contains and not
    // for a parse error.
    ASSERT_TRUE (bad.replaceWithText ("<NotAPreset/>"));

    // One file that is refused does not stop the other. The results are checked without pumping
    // because the import is finished when the call returns; just the alert comes later.
    browser.importFiles ({ good, bad });
    EXPECT_TRUE (presetsFolder().getChildFile ("Good Take.tlpreset").existsAsFile());
    EXPECT_EQ (browser.getSelectedKey(), "User");
    EXPECT_EQ (namesShown(), juce::StringArray ({ "Borrowed Lead" }));
    EXPECT_EQ (countOf ("User"), 1);

    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Import") != nullptr; }));
    EXPECT_EQ (alertMessage (*findAlert ("Import")), "bad.tlpreset is not a Tavorline preset.");
    writeGallery (browser, "preset-browser-user-after-import", 1.0f);

    // Nothing chosen changes nothing.
    dismissAlerts();
    clickSidebar ("Pop");
    browser.importFiles ({});
    EXPECT_EQ (browser.getSelectedKey(), "Pop");
}

TEST_F (PresetBrowserTest, ImportDialogStartsAtHomeAndImportsWhatIsChosen)
{
    const auto file = tempHome.home().getChildFile ("Shared.tlpreset");
    ASSERT_TRUE (file.replaceWithText (test::presetText ("name=\"From Home\"")));

    // JUCE shows its own dialog where the system has none (Linux without zenity or kdialog); the
    // system's own dialog is a separate program or window that a test cannot drive.
    if (juce::FileChooser::isPlatformDialogAvailable())
        GTEST_SKIP() << "the system's own file dialog is in use";

    clickOn (button ("Import"));
    ASSERT_NE (browser.getChooser(), nullptr);

    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE (pumpUntil ([&]
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                dialog = d;
        return dialog != nullptr;
    }));

    EXPECT_EQ (dialog->getName(), "Import a Tavorline preset");
    auto browsers = findAll<juce::FileBrowserComponent> (*dialog);
    ASSERT_EQ (browsers.size(), 1u);
    EXPECT_EQ (browsers[0]->getRoot(), tempHome.home());

    auto lists = findAll<juce::FileListComponent> (*dialog);
    ASSERT_EQ (lists.size(), 1u);
    pumpUntil ([&] { lists[0]->setSelectedFile (file); return browsers[0]->getNumSelectedFiles() == 1; }, 3000);
    ASSERT_EQ (browsers[0]->getSelectedFile (0), file);
    clickButtonOf (*dialog, "Open");

    ASSERT_TRUE (pumpUntil ([this] { return browser.getSelectedKey() == "User"; }));
    EXPECT_EQ (namesShown(), juce::StringArray ({ "From Home" }));
    ASSERT_NE (browser.selectedPreset(), nullptr);
    EXPECT_EQ (browser.selectedPreset()->name, "From Home");
    EXPECT_TRUE (presetsFolder().getChildFile ("Shared.tlpreset").existsAsFile());
}

TEST_F (PresetBrowserTest, Gallery)
{
    // What both pictures must show: the selected row's faint accent fill and outline, and the
    // selected preset's chain, each bar in its module's colour up to the preset's Amount.
    const auto checkSelection = [this] (const juce::Image& image)
    {
        const int selected = browser.getSelectedRow();
        ASSERT_GE (selected, 0);
        const auto fill = image.getPixelAt (rowPoint (selected, 6).x, rowPoint (selected, 6).y);
        const auto plain = image.getPixelAt (rowPoint (selected, 6).x, rowPoint (selected, 6).y + 40); // the next row down
        EXPECT_LE (colourDistance (fill, over (plain, Palette::accent.withAlpha ((juce::uint8) 26))), 4) << fill.toDisplayString (true);
        const auto edge = image.getPixelAt (rowPoint (selected, 2).x, rowPoint (selected, 2).y);
        const auto plainEdge = image.getPixelAt (rowPoint (selected, 2).x, rowPoint (selected, 2).y + 40);
        EXPECT_LT (colourDistance (edge, Palette::accent) + 40, colourDistance (plainEdge, Palette::accent)) << edge.toDisplayString (true);

        // The chain rows of 34 px under the name (28), subtitle (18 + 8), note (54 + 8) and
        // "CHAIN" (18); each bar starts 184 px into the row and is 6 px high.
        const auto& entry = processor.library.presets.getReference (browser.getRows()[selected]);
        const auto values = processor.library.settingsForPreset (entry);
        const float amounts[] = { values.dyn_macro, values.tone_macro, values.spc_macro, values.fin_macro };
        const auto inner = browser.getDetailArea().reduced (20, 18);
        const int barX = inner.getX() + 184, barW = inner.getWidth() - 184;
        const juce::Colour moduleColours[] = { Palette::accent, Palette::amber, Palette::violet, Palette::pink };
        for (int module = 0; module < 4; ++module)
        {
            SCOPED_TRACE (module);
            ASSERT_GT (amounts[module], 10.0f);
            ASSERT_LT (amounts[module], 90.0f);
            const int y = inner.getY() + 134 + 34 * module + 17;
            const auto at = [&] (float fraction) { return image.getPixelAt (barX + juce::roundToInt ((float) barW * fraction), y); };
            EXPECT_LE (colourDistance (at (amounts[module] / 200.0f), moduleColours[module]), 8);
            EXPECT_LE (colourDistance (at ((amounts[module] + 100.0f) / 200.0f), Palette::grid), 8);
        }
    };

    clickSidebar ("*");
    processor.library.toggleFavourite (processor.library.presets.getReference (1));
    browser.rebuildList();
    writeGallery (browser, "preset-browser-all", 1.0f);
    auto image = snapshot (browser);
    checkSelection (image);
    // The favourite's star is amber; the others' are not.
    const int favouriteRow = browser.getRows().indexOf (1);
    ASSERT_GE (favouriteRow, 0);
    for (const int row : { favouriteRow, favouriteRow + 1 })
    {
        const auto star = juce::Rectangle<int> (8, -10, 24, 20) + rowPoint (row, 0);
        EXPECT_EQ (anyPixelNear (image, star, Palette::amber, 40), row == favouriteRow) << "row " << row;
    }

    clickSidebar ("Pop");
    clickOn (button ("Bright"));
    typeSearch ("hook");
    EXPECT_EQ (namesShown(), juce::StringArray ({ "Glossy Hook" }));
    writeGallery (browser, "preset-browser-pop-search", 1.0f);
    image = snapshot (browser);
    checkSelection (image);
    // The chosen tag chip lit in the accent, the others not.
    for (const auto* tag : { "Bright", "Airy" })
    {
        const auto chip = browser.getLocalArea (button (tag).getParentComponent(), button (tag).getBounds());
        const auto inside = image.getPixelAt (chip.getX() + 5, chip.getCentreY());
        const auto outside = image.getPixelAt (chip.getX() - 3, chip.getCentreY());
        const bool lit = juce::String (tag) == "Bright";
        EXPECT_EQ (colourDistance (inside, over (outside, Palette::accent.withAlpha ((juce::uint8) 0x24))) <= 4, lit)
            << tag << " " << inside.toDisplayString (true);
    }
}

// Alert windows are top-level windows: they take the browser's scale only through being associated with it.
TEST (PresetBrowserScale, AlertsScaleWithTheEditor)
{
    // Declared first, so the temporary home is in place before the processor is constructed and
    // outlasts it.
    test::ScopedTempHome home;
    tl::ui::SharedDefaultLook look;
    TavorlineProcessor processor;
    PresetBrowser browser (processor);
    browser.setSize (1200, 760);
    browser.setVisible (true);
    UiWindow window (browser, 0.75f);
    browser.refresh();

    window.click (window.centreOf (*findButton (browser, "Save as new")));
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Save as new preset") != nullptr; }));
    const auto scaleOf = [] (juce::Component* c) { return c->getDesktopScaleFactor(); };
    // The editor's 0.75 is multiplied by the global scale of the desktop, so the expectation also
    // holds on a machine where that is not 1.
    EXPECT_NEAR (scaleOf (findAlert ("Save as new preset")),
                 0.75f * juce::Desktop::getInstance().getGlobalScaleFactor(), 0.01f);
    dismissAlerts();

    // A file that does not exist is enough to bring up the import alert, the second kind of window
    // whose scale is checked.
    browser.importFiles ({ home.home().getChildFile ("missing.tlpreset") });
    ASSERT_TRUE (pumpUntil ([] { return findAlert ("Import") != nullptr; }));
    EXPECT_NEAR (scaleOf (findAlert ("Import")), 0.75f * juce::Desktop::getInstance().getGlobalScaleFactor(), 0.01f);
    // Close the alert before the locals go out of scope, since this test has no TearDown to do it.
    dismissAlerts();
}

//==============================================================================
// In the editor: the header's preset name opens the page, Back and Escape close it, and a load
// shows the new name in the header.
class PresetBrowserInEditorTest : public tl::test::ui::EditorTest
{
};

TEST_F (PresetBrowserInEditorTest, OpensFromThePresetNameAndClosesWithBackEscapeAndLoad)
{
    openEditor();
    auto& browser = view->browser;
    EXPECT_FALSE (browser.isVisible());

    click (view->presetNameButton);
    ASSERT_TRUE (browser.isVisible());
    EXPECT_EQ (browser.getBounds(), view->getLocalBounds());
    EXPECT_EQ (browser.getSelectedKey(), "Start Here");
    // The page must take the keyboard focus when it opens, or the Escape sent further down would
    // not reach it.
    EXPECT_TRUE (browser.hasKeyboardFocus (true));

    click (buttonIn (browser, "Back"));
    EXPECT_FALSE (browser.isVisible());

    click (view->presetNameButton);
    ASSERT_TRUE (browser.isVisible());
    EXPECT_TRUE (window->keyPress (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (browser.isVisible());

    click (view->presetNameButton);
    auto* list = findAll<juce::ListBox> (browser).at (0);
    const auto row = list->getRowPosition (2, true);
    // The row position is relative to the list, while the window takes points in the editor's
    // coordinates, so it is converted. Row 2 of "Start Here" is Warm Lead.
    window->doubleClick (editor->getLocalPoint (list, juce::Point<float> (200.0f, (float) row.getCentreY())));
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (processor.library.getCurrentId(), "factory:Warm Lead");
    // The header takes over the new name through the message loop, some time after the page has
    // closed, so this waits instead of comparing at once.
    EXPECT_TRUE (pumpUntil ([&] { return view->presetNameButton.getButtonText() == "Warm Lead"; }));
}
