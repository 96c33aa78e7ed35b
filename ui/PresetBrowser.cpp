#include "PresetBrowser.h"

#include "ModuleTables.h"
#include "look/Accent.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "../engine/ParamTable.h"
#include "../platform/Platform.h"

namespace tl::ui
{

namespace
{
// The text doubles as the filter value: "All" switches tag filtering off, and each chip is lit by
// comparing its caption with selectedTag.
const juce::StringArray tagFilters { "All", "Lead", "Bright", "Airy", "Warm", "Wide", "Double", "Dry", "FX" };

// Compared exactly, including case, with each preset's category, so a changed spelling here would
// leave that entry empty.
const char* const factoryCategories[] = { "Start Here", "Pop", "Hip-Hop / Rap", "R&B / Soul",
                                          "Rock / Indie", "Speech / Podcast", "FX" };

// Clicks left of this x toggle the favourite. The star is painted from x 8 to 32, inside the
// column.
constexpr int starColumnWidth = 36;

bool hasNoModifiers (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown());
}

// What a search looks through: name, tags, author, category and note, in lower case.
juce::String searchableText (const PresetInfo& p)
{
    // The spaces keep the end of one field from running into the start of the next. contains() is
    // case-sensitive, so the search text has to be lower-cased as well.
    return (p.name + " " + p.tags.joinIntoString (" ") + " " + p.author + " " + p.category + " " + p.note)
        .toLowerCase();
}

bool hasTagIgnoringCase (const PresetInfo& p, const juce::String& tag)
{
    for (const auto& t : p.tags)
        if (t.equalsIgnoreCase (tag))
            return true;
    return false;
}

// An alert window owned by the browser, entered modally; its result goes to onResult only
// while the browser still exists, and the browser deletes it afterwards.
void runOwnedDialog (std::unique_ptr<juce::AlertWindow>& slot, juce::Component& owner,
                     std::function<void (int)> onResult)
{
    // slot is a member of the owner and is captured by reference, so it may be read only after
    // this pointer has shown that the owner still exists.
    juce::Component::SafePointer<juce::Component> safeOwner (&owner);
    auto* dialog = slot.get();
    // The final false below tells JUCE not to delete the window on dismissal, because the slot
    // owns it.
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([safeOwner, &slot, dialog, onResult] (int result)
    {
        // The second test catches a dialog that has since been replaced: its late result must not
        // act on the new one.
        if (safeOwner == nullptr || slot.get() != dialog)
            return;
        onResult (result);
        // The callback may have destroyed the owner or filled the slot again, so both are checked
        // once more before the window is deleted.
        if (safeOwner != nullptr && slot.get() == dialog)
            slot.reset();
    }), false);
}
} // namespace

PresetBrowser::PresetBrowser (TavorlineProcessor& p)
    : processor (p), library (p.library)
{
    setWantsKeyboardFocus (true);

    backButton.setTooltip ("Back to the plugin (Esc)");
    importButton.setTooltip ("Copy a .tlpreset file into your User folder");
    saveButton.setTooltip ("Save the current settings as a new User preset");
    setAccent (loadButton, Palette::accent);
    loadButton.setToggleState (true, juce::dontSendNotification);
    loadButton.setEnabled (false);

    backButton.onClick = [this] { if (onClose) onClose(); };
    importButton.onClick = [this] { importPreset(); };
    saveButton.onClick = [this] { saveAsNew(); };
    loadButton.onClick = [this] { loadSelected(); };

    for (auto* b : { &backButton, &importButton, &saveButton, &loadButton })
        addAndMakeVisible (b);

    for (const auto& tag : tagFilters)
    {
        auto* chip = tagButtons.add (new juce::TextButton (tag));
        setAccent (*chip, Palette::accent);
        chip->onClick = [this, tag]
        {
            selectedTag = tag;
            rebuildList();
        };
        addAndMakeVisible (chip);
    }

    for (int module = 0; module < 4; ++module)
    {
        const juce::String name (moduleNames[module]);
        auto* toggle = lockButtons.add (new juce::TextButton (name));
        setAccent (*toggle, moduleColour (module));
        toggle->setClickingTogglesState (true);
        toggle->setTooltip ("Keep my " + name + " settings when loading or stepping through presets");
        toggle->onClick = [this, module, toggle] { setLockBit (module, toggle->getToggleState()); };
        addAndMakeVisible (toggle);
    }

    list.setModel (this);
    list.setRowHeight (40);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setOutlineThickness (0);
    addAndMakeVisible (list);
}

void PresetBrowser::makeSearchBox()
{
    if (searchBox != nullptr)
        return;
    searchBox = std::make_unique<juce::TextEditor>();
    searchBox->setTitle ("Search presets");
    searchBox->setFont (uiFont (14.0f, false));
    searchBox->setIndents (12, 8);
    searchBox->setTextToShowWhenEmpty ("Search presets, tags, authors", Palette::muted);
    searchBox->onTextChange = [this] { rebuildList(); };
    searchBox->onEscapeKey = [this]
    {
        if (searchBox->getText().isNotEmpty())
        {
            searchBox->clear(); // sends no text-change message, so the list is rebuilt here
            rebuildList();
        }
        else if (onClose)
            onClose();
    };
    searchBox->setBounds (searchBoxBounds());
    // Just above the four header buttons, where it always stood among the children.
    addAndMakeVisible (*searchBox, 4);
}

void PresetBrowser::visibilityChanged()
{
    if (isVisible() || searchBox == nullptr)
        return;
    // Let go later: the page is often closed from inside the field's own key handler (Escape).
    juce::MessageManager::callAsync ([page = juce::Component::SafePointer<PresetBrowser> (this)]
    {
        if (page != nullptr && ! page->isVisible())
            page->searchBox.reset();
    });
}

PresetBrowser::~PresetBrowser()
{
    message.close();
    replacePrompt.reset();
    saveDialog.reset();
    chooser.reset();
    list.setModel (nullptr);
}

//==============================================================================
void PresetBrowser::refresh()
{
    library.rescan();

    const int current = library.indexOfId (library.getCurrentId());
    if (current >= 0)
        selectedKey = library.presets.getReference (current).category;

    selectedTag = "All";
    makeSearchBox();
    searchBox->setText ({}, juce::dontSendNotification);

    const int mask = processor.getLockMask();
    for (int i = 0; i < lockButtons.size(); ++i)
        lockButtons[i]->setToggleState ((mask & (1 << i)) != 0, juce::dontSendNotification);

    rebuildList();
    showRowOf (library.getCurrentId());
    grabKeyboardFocus();
}

void PresetBrowser::rebuildList()
{
    rebuildList (juce::isPositiveAndBelow (selectedRow, rows.size()) ? library.indexOfId (selectedId)
                                                                      : library.indexOfId (library.getCurrentId()));
}

void PresetBrowser::rebuildList (int wanted)
{
    const auto& presets = library.presets;

    sidebarItems.clearQuick();
    int favourites = 0, user = 0;
    for (const auto& p : presets)
    {
        favourites += library.isFavourite (p) ? 1 : 0;
        user += p.isFactory ? 0 : 1;
    }
    const auto add = [this] (const juce::String& label, const juce::String& key, bool isHeader, int count)
    {
        SidebarItem item;
        item.label = label;
        item.key = key;
        item.isHeader = isHeader;
        item.count = count;
        sidebarItems.add (item);
    };
    add ("LIBRARY", {}, true, 0);
    add ("All presets", "*", false, presets.size());
    add ("Favorites", "#fav", false, favourites);
    add ("User", "User", false, user);
    add ("FACTORY", {}, true, 0);
    for (const char* category : factoryCategories)
    {
        int count = 0;
        for (const auto& p : presets)
            count += p.category == category ? 1 : 0;
        add (category, category, false, count);
    }
    layoutSidebar();

    const auto search = searchBox != nullptr ? searchBox->getText().trim().toLowerCase() : juce::String();

    rows.clearQuick();
    for (int i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets.getReference (i);
        if (selectedKey == "#fav")
        {
            if (! library.isFavourite (p))
                continue;
        }
        else if (selectedKey != "*" && p.category != selectedKey)
            continue;

        if (selectedTag != "All" && ! hasTagIgnoringCase (p, selectedTag))
            continue;
        if (search.isNotEmpty() && ! searchableText (p).contains (search))
            continue;
        rows.add (i);
    }

    for (auto* chip : tagButtons)
        chip->setToggleState (chip->getButtonText() == selectedTag, juce::dontSendNotification);

    list.updateContent();

    selectedRow = rows.indexOf (wanted);
    if (selectedRow < 0)
        selectedRow = rows.isEmpty() ? -1 : 0;

    if (selectedRow >= 0)
        list.selectRow (selectedRow, true, true);
    else
        list.deselectAllRows();
    selectedId = selectedPreset() != nullptr ? presetIdOf (*selectedPreset()) : juce::String();
    // Selecting may have reported the row already; this holds when it did not.
    loadButton.setEnabled (selectedRow >= 0);
    repaint();
}

void PresetBrowser::showRowOf (const juce::String& presetId)
{
    // A preset hidden by the filters has no row, and the selection then stays as it is.
    const int row = rows.indexOf (library.indexOfId (presetId));
    if (row < 0)
        return;
    list.selectRow (row, true, true);
    // Needed because selectRow was told not to scroll.
    list.scrollToEnsureRowIsOnscreen (row);
}

void PresetBrowser::layoutSidebar()
{
    int y = sidebarArea.getY() + 12;
    for (int i = 0; i < sidebarItems.size(); ++i)
    {
        auto& item = sidebarItems.getReference (i);
        // Each later header gets 10 px of extra space. With the area at y 76, the first header is
        // at 88, its three entries at 120, 156 and 192, and the next header at 238.
        if (item.isHeader && i > 0)
            y += 10;
        item.bounds = { sidebarArea.getX() + 8, y, sidebarArea.getWidth() - 16, item.isHeader ? 30 : 34 };
        y += item.isHeader ? 32 : 36;
    }
}

// Goes from row to library index to preset and checks both steps. The pointer refers into the
// library's array, so it should not be kept across a rescan, import or save.
const PresetInfo* PresetBrowser::selectedPreset() const
{
    if (! juce::isPositiveAndBelow (selectedRow, rows.size()))
        return nullptr;
    const int index = rows[selectedRow];
    return juce::isPositiveAndBelow (index, library.presets.size()) ? &library.presets.getReference (index) : nullptr;
}

void PresetBrowser::loadSelected()
{
    if (selectedPreset() == nullptr)
        return;

    juce::String error;
    if (! library.loadPreset (rows[selectedRow], processor.getLockMask(), error))
    {
        // The file changed or went away since the scan; the library has dropped it already.
        message.show (juce::MessageBoxIconType::WarningIcon, "Load", error, this);
        rebuildList();
        return;
    }
    if (onClose)
        onClose();
}

void PresetBrowser::setLockBit (int module, bool on)
{
    auto mask = processor.getLockMask();
    // Changes one bit and keeps the rest: from 5, locking module 1 gives 7 and unlocking module 0
    // gives 4.
    mask = on ? (mask | (1 << module)) : (mask & ~(1 << module));
    processor.setLockMask (mask);
}

//==============================================================================
void PresetBrowser::importPreset()
{
    // Kept as a member because launchAsync returns at once and the chooser must outlive this
    // function.
    chooser = std::make_unique<juce::FileChooser> ("Import a Tavorline preset", platform::profileFolder(), "*.tlpreset", true);

    const auto chooserFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::canSelectMultipleItems;
    // The browser can be deleted while the file dialog is open; the pointer then turns null and
    // the result is dropped.
    juce::Component::SafePointer<PresetBrowser> safeThis (this);
    chooser->launchAsync (chooserFlags, [safeThis] (const juce::FileChooser& fc)
    {
        if (safeThis != nullptr)
            safeThis->importFiles (fc.getResults());
    });
}

void PresetBrowser::importFiles (const juce::Array<juce::File>& files)
{
    if (files.isEmpty())
        return;

    juce::StringArray errors;
    juce::File firstCopy;
    for (const auto& file : files)
    {
        juce::String error;
        juce::File copy;
        if (! library.importPresetFile (file, error, &copy))
            errors.add (error);
        else if (firstCopy == juce::File())
            firstCopy = copy;
    }

    if (! errors.isEmpty())
        message.show (juce::MessageBoxIconType::WarningIcon, "Import", errors.joinIntoString ("\n"), this);

    int imported = -1;
    for (int i = 0; i < library.presets.size() && imported < 0; ++i)
        if (firstCopy != juce::File() && library.presets.getReference (i).file == firstCopy)
            imported = i;

    selectedKey = "User";
    if (imported < 0)
    {
        rebuildList();
        return;
    }
    rebuildList (imported);
    list.scrollToEnsureRowIsOnscreen (selectedRow);
}

void PresetBrowser::saveAsNew()
{
    replacePrompt.reset();
    saveDialog = std::make_unique<juce::AlertWindow> ("Save as new preset",
                                                      "Saved to your User folder:\n" + presetsFolder().getFullPathName(),
                                                      juce::MessageBoxIconType::NoIcon, this);
    saveDialog->addTextEditor ("name", library.currentName() + " (mine)", "Name");
    saveDialog->addTextEditor ("tags", "Lead", "Tags (comma separated)");
    saveDialog->addTextEditor ("note", {}, "Note");
    saveDialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    saveDialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    runOwnedDialog (saveDialog, *this, [this] (int result)
    {
        if (result != 1)
            return;
        const auto note = saveDialog->getTextEditorContents ("note");
        const auto tags = saveDialog->getTextEditorContents ("tags");
        const auto name = saveDialog->getTextEditorContents ("name");

        // The library replaces an existing file without asking: the file of a preset with this
        // name, or one that another name maps to as well.
        const auto target = library.saveTarget (name);
        if (target.existsAsFile())
            askBeforeReplacing (target, name, tags, note);
        else
            finishSave (name, tags, note);
    });
}

void PresetBrowser::askBeforeReplacing (const juce::File& target, const juce::String& name,
                                        const juce::String& tags, const juce::String& note)
{
    replacePrompt = std::make_unique<juce::AlertWindow> ("Replace preset?",
                                                         "Your User folder already has \"" + target.getFileName()
                                                             + "\". Replace it with the current settings?",
                                                         juce::MessageBoxIconType::WarningIcon, this);
    // Has no shortcut key, unlike Save in the previous dialog, while Escape cancels.
    replacePrompt->addButton ("Replace", 1);
    replacePrompt->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The strings are captured by copy because the arguments belong to the save dialog's callback,
    // which has ended by the time the user answers.
    runOwnedDialog (replacePrompt, *this, [this, name, tags, note] (int result)
    {
        if (result == 1)
            finishSave (name, tags, note);
    });
}

void PresetBrowser::finishSave (const juce::String& name, const juce::String& tags, const juce::String& note)
{
    juce::String error;
    if (! library.saveUserPreset (name, tags, note, error))
    {
        message.show (juce::MessageBoxIconType::WarningIcon, "Could not save", error, this);
        return;
    }

    selectedKey = "User";
    rebuildList();
    showRowOf (library.getCurrentId());
}

//==============================================================================
juce::Rectangle<int> PresetBrowser::searchBoxBounds() const
{
    return { backButton.getRight() + 140, 24, importButton.getX() - backButton.getRight() - 156, 32 };
}

void PresetBrowser::resized()
{
    const int W = getWidth(), H = getHeight();

    backButton.setBounds (16, 24, 84, 32);
    saveButton.setBounds (W - 136, 24, 120, 32);
    importButton.setBounds (saveButton.getX() - 92, 24, 84, 32);
    if (searchBox != nullptr)
        searchBox->setBounds (searchBoxBounds());
    sidebarArea = { 16, 76, 220, H - 92 };
    detailArea = { W - 328, 76, 312, H - 92 };
    listHeaderArea = { 252, 76, W - 596, 28 };

    const auto chipFont = uiFont (13.0f, true);
    int x = 248;
    for (auto* chip : tagButtons)
    {
        const int w = juce::jmax (44, (int) std::ceil (chipFont.getStringWidthFloat (chip->getButtonText())) + 24);
        chip->setBounds (x, 110, w, 28);
        x += w + 6;
    }

    list.setBounds (248, 148, W - 588, H - 164);

    auto inner = detailArea.reduced (20, 18);
    loadButton.setBounds (inner.removeFromBottom (40));
    inner.removeFromBottom (14);
    const auto band = inner.removeFromBottom (68);
    const int columnWidth = (inner.getWidth() - 8) / 2;
    for (int i = 0; i < lockButtons.size(); ++i)
        lockButtons[i]->setBounds (band.getX() + (i % 2) * (columnWidth + 8), band.getY() + (i / 2) * 36, columnWidth, 30);

    layoutSidebar();
}

void PresetBrowser::mouseUp (const juce::MouseEvent& e)
{
    for (const auto& item : sidebarItems)
    {
        if (! item.isHeader && item.bounds.contains (e.getPosition()))
        {
            selectedKey = item.key;
            // Forgets the old row, so the rebuild looks for the current preset in the new category
            // and otherwise takes the first row.
            selectedRow = -1;
            rebuildList();
            // Leaving at once is required: the rebuild has replaced sidebarItems, so the loop and
            // its item reference are no longer valid.
            return;
        }
    }
}

// Handles keys that the focused child did not use. Returning true keeps a handled key from
// travelling on to the parent.
bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey) && hasNoModifiers (key))
    {
        if (onClose)
            onClose();
        return true;
    }
    if (key.isKeyCode (juce::KeyPress::returnKey) && hasNoModifiers (key))
    {
        loadSelected();
        return true;
    }
    return false;
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1a1f2b), 0.0f,
                                                       Palette::window, (float) getHeight()));
    g.fillAll();

    g.setColour (Palette::text);
    g.setFont (displayFont (20.0f));
    g.drawText ("Presets", juce::Rectangle<int> (backButton.getRight() + 16, 16, 120, 48),
                juce::Justification::centredLeft, true);

    for (const auto& area : { sidebarArea, detailArea })
    {
        const auto r = area.toFloat();
        g.setColour (Palette::panel);
        g.fillRoundedRectangle (r, 16.0f);
        g.setColour (Palette::cardOutline);
        g.drawRoundedRectangle (r.reduced (0.5f), 16.0f, 1.0f);
    }

    paintSidebar (g);
    paintListHeader (g);

    // Drawn behind the list, and visible because the constructor made the list's background
    // transparent.
    if (rows.isEmpty())
    {
        g.setColour (Palette::muted);
        g.setFont (uiFont (14.0f, false));
        g.drawText (emptyListText(), list.getBounds(), juce::Justification::centred, true);
    }

    if (const auto* entry = selectedPreset())
        paintDetail (g, *entry);
}

void PresetBrowser::paintSidebar (juce::Graphics& g)
{
    for (const auto& item : sidebarItems)
    {
        const auto b = item.bounds;
        if (item.isHeader)
        {
            g.setColour (Palette::muted);
            g.setFont (uiFont (11.0f, true));
            g.drawText (item.label, b.withTrimmedLeft (10).withTrimmedRight (10), juce::Justification::bottomLeft, true);
            continue;
        }

        const bool selected = item.key == selectedKey;
        if (selected)
        {
            g.setColour (juce::Colour (0xff1e232c));
            g.fillRoundedRectangle (b.toFloat(), 8.0f);
            g.setColour (Palette::accent);
            // The accent bar is inset 8 px at top and bottom, which makes it 18 px tall in a 34 px
            // entry.
            g.fillRoundedRectangle (juce::Rectangle<float> ((float) b.getX(), (float) b.getY() + 8.0f, 3.0f,
                                                            (float) b.getHeight() - 16.0f), 1.5f);
        }

        const auto textArea = b.withTrimmedLeft (12).withTrimmedRight (12);
        g.setColour (selected ? Palette::text : Palette::textDim);
        g.setFont (uiFont (14.0f, selected));
        g.drawText (item.label, textArea, juce::Justification::centredLeft, true);
        g.setColour (Palette::muted);
        g.setFont (uiFont (12.0f, false));
        g.drawText (juce::String (item.count), textArea, juce::Justification::centredRight, true);
    }
}

juce::String PresetBrowser::listTitle() const
{
    // "*" and "#fav" are filter keys rather than categories, so they need a title of their own;
    // other keys are shown as they are.
    if (selectedKey == "*")
        return "All presets";
    if (selectedKey == "#fav")
        return "Favorites";
    return selectedKey;
}

juce::String PresetBrowser::listCountText() const
{
    return juce::String (rows.size()) + (rows.size() == 1 ? " preset" : " presets");
}

juce::String PresetBrowser::emptyListText() const
{
    if (! rows.isEmpty())
        return {};
    return selectedKey == "#fav" ? "Click the star next to a preset to add it here." : "No presets match.";
}

juce::String PresetBrowser::detailSubtitle (const PresetInfo& entry)
{
    // The separator is UTF-8, and a plain char literal would be taken as ASCII, hence the explicit
    // wrapper.
    return entry.category + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + entry.author;
}

std::array<PresetBrowser::ChainRow, 4> PresetBrowser::chainSummary (const PresetInfo& entry) const
{
    const auto values = library.settingsForPreset (entry);
    std::array<ChainRow, 4> summary;
    for (int module = 0; module < 4; ++module)
    {
        const auto value = [&] (const char* suffix)
        {
            const auto* spec = findParamSpec (moduleParamId (module, suffix));
            // A parameter that is not in the table reads as 0, so a missing "on" shows the module
            // as off.
            return spec != nullptr ? readSetting (values, *spec) : 0.0f;
        };
        auto& row = summary[(size_t) module];
        row.module = moduleNames[module];
        // Switches are read as floats here, so the halfway point separates off from on.
        row.on = value ("on") >= 0.5f;
        row.character = row.on ? characterNames (module)[juce::roundToInt (value ("char"))] : juce::String ("Off");
        row.amount = value ("macro");
    }
    return summary;
}

void PresetBrowser::paintListHeader (juce::Graphics& g)
{
    g.setColour (Palette::text);
    g.setFont (displayFont (16.0f));
    g.drawText (listTitle(), listHeaderArea, juce::Justification::centredLeft, true);

    g.setColour (Palette::muted);
    g.setFont (uiFont (12.0f, false));
    g.drawText (listCountText(), listHeaderArea, juce::Justification::centredRight, true);
}

void PresetBrowser::paintDetail (juce::Graphics& g, const PresetInfo& entry)
{
    // Each removeFromTop call takes its strip off the remaining area, so the order of these calls
    // is the layout.
    auto inner = detailArea.reduced (20, 18);

    g.setColour (Palette::text);
    g.setFont (displayFont (20.0f));
    g.drawText (entry.name, inner.removeFromTop (28), juce::Justification::centredLeft, true);

    g.setColour (Palette::muted);
    g.setFont (uiFont (12.0f, false));
    g.drawText (detailSubtitle (entry), inner.removeFromTop (18), juce::Justification::centredLeft, true);
    inner.removeFromTop (8);

    g.setColour (Palette::textDim);
    g.setFont (uiFont (13.0f, false));
    g.drawFittedText (entry.note.isEmpty() ? juce::String ("No note.") : entry.note, inner.removeFromTop (54),
                      juce::Justification::topLeft, 3, 0.0f);
    inner.removeFromTop (8);

    g.setColour (Palette::muted);
    g.setFont (uiFont (11.0f, true));
    g.drawText ("CHAIN", inner.removeFromTop (18), juce::Justification::centredLeft, true);

    // Asked for on every paint: a user file may have changed on disk since the list was built.
    const auto summary = chainSummary (entry);
    for (int module = 0; module < 4; ++module)
    {
        const auto& chain = summary[(size_t) module];
        auto row = inner.removeFromTop (34);
        const auto colour = chain.on ? moduleColour (module) : Palette::muted.withAlpha (0.4f);

        // The row is cut from the left: 10 for the dot, 8 gap, 74 for the name and 92 for the
        // Character. Of the panel's 272 px inner width, 88 remain for the bar.
        const auto dot = row.removeFromLeft (10);
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (8.0f, 8.0f).withCentre (dot.toFloat().getCentre()));
        row.removeFromLeft (8);

        g.setColour (chain.on ? Palette::text : Palette::muted);
        g.setFont (uiFont (13.0f, true));
        g.drawText (chain.module, row.removeFromLeft (74), juce::Justification::centredLeft, true);

        g.setColour (chain.on ? Palette::textDim : Palette::muted);
        g.setFont (uiFont (13.0f, false));
        g.drawText (chain.character, row.removeFromLeft (92), juce::Justification::centredLeft, true);

        const auto track = row.toFloat().withSizeKeepingCentre ((float) row.getWidth(), 6.0f);
        g.setColour (Palette::grid);
        g.fillRoundedRectangle (track, 3.0f);
        g.setColour (colour);
        // The amount is a percentage of the track: 50 fills 44 of 88 px. jmax keeps a negative
        // amount from giving a negative width.
        g.fillRoundedRectangle (track.withWidth (juce::jmax (0.0f, track.getWidth() * chain.amount / 100.0f)), 3.0f);
    }

    if (auto* firstLock = lockButtons[0])
    {
        g.setColour (Palette::muted);
        g.setFont (uiFont (11.0f, true));
        // Placed relative to the first lock button, so the heading follows the position set in
        // resized().
        g.drawText ("KEEP MY SETTINGS FOR", juce::Rectangle<int> (inner.getX(), firstLock->getY() - 24, inner.getWidth(), 18),
                    juce::Justification::centredLeft, true);
    }
}

//==============================================================================
int PresetBrowser::getNumRows()
{
    return rows.size();
}

void PresetBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // The list may ask for a row it has not yet been told is gone, so both the row and the library
    // index behind it are checked.
    if (! juce::isPositiveAndBelow (row, rows.size()) || ! juce::isPositiveAndBelow (rows[row], library.presets.size()))
        return;
    const auto& entry = library.presets.getReference (rows[row]);

    if (rowIsSelected)
    {
        const auto r = juce::Rectangle<float> (2.0f, 2.0f, (float) width - 4.0f, (float) height - 4.0f);
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 26));
        g.fillRoundedRectangle (r, 8.0f);
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 128));
        g.drawRoundedRectangle (r, 8.0f, 1.0f);
    }

    const bool favourite = library.isFavourite (entry);
    g.setColour (favourite ? Palette::amber : Palette::muted.withAlpha ((juce::uint8) 153));
    g.setFont (uiFont (16.0f, false));
    g.drawText (juce::String (juce::CharPointer_UTF8 (favourite ? "\xe2\x98\x85" : "\xe2\x98\x86")),
                juce::Rectangle<int> (8, 0, 24, height), juce::Justification::centred, false);

    const bool isCurrent = presetIdOf (entry) == library.getCurrentId();
    g.setColour (Palette::text);
    g.setFont (uiFont (14.0f, isCurrent || rowIsSelected));
    // The name gets the left half after the star, the tags start at the middle, and the author
    // fills the last 84 px less an 8 px margin. At a width of 412 these are 40 to 206, 206 to 322
    // and 328 to 404.
    g.drawText (entry.name, juce::Rectangle<int> (40, 0, width / 2 - 40, height), juce::Justification::centredLeft, true);

    g.setColour (Palette::muted);
    g.setFont (uiFont (12.0f, false));
    g.drawText (entry.tags.joinIntoString (juce::CharPointer_UTF8 (" \xc2\xb7 ")),
                juce::Rectangle<int> (width / 2, 0, width / 2 - 90, height), juce::Justification::centredLeft, true);
    g.drawText (entry.author, juce::Rectangle<int> (width - 84, 0, 76, height), juce::Justification::centredRight, true);
}

void PresetBrowser::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (e.x >= starColumnWidth || ! juce::isPositiveAndBelow (row, rows.size()))
        return;
    library.toggleFavourite (library.presets.getReference (rows[row]));
    // Updates the Favorites count and, when that category is open, removes a row whose star was
    // just cleared.
    rebuildList();
}

void PresetBrowser::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    selectedRow = row;
    selectedId = selectedPreset() != nullptr ? presetIdOf (*selectedPreset()) : juce::String();
    loadSelected();
}

void PresetBrowser::selectedRowsChanged (int lastRowSelected)
{
    selectedRow = lastRowSelected;
    selectedId = selectedPreset() != nullptr ? presetIdOf (*selectedPreset()) : juce::String();
    loadButton.setEnabled (juce::isPositiveAndBelow (selectedRow, rows.size()));
    repaint (detailArea);
}

// With focus in the list, Return arrives here instead of in keyPressed(), so both lead to the same
// load.
void PresetBrowser::returnKeyPressed (int)
{
    loadSelected();
}

} // namespace tl::ui
