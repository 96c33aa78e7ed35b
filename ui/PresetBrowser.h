#pragma once

#include "../engine/TavorlineProcessor.h"
#include "OwnedPopups.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>
#include <memory>

namespace tl::ui
{

// The full-window page for browsing the preset library: sources and categories with counts,
// tag chips, search, the filtered list with favourite stars, a summary of the selected
// preset's chain, module locks, import and save. Everything goes through the processor's
// library and lock mask; the page keeps no rules of its own about the list.
class PresetBrowser : public juce::Component,
                      public juce::ListBoxModel
{
public:
    explicit PresetBrowser (TavorlineProcessor& processor);
    ~PresetBrowser() override;

    // Set by the main view: called by Back, by Escape and after a preset is loaded.
    std::function<void()> onClose;

    struct SidebarItem
    {
        juce::String label;
        juce::String key; // empty for headers
        bool isHeader = false;
        int count = 0;
        juce::Rectangle<int> bounds;
    };

    // Prepares the page each time it is shown: rescan, the current preset's category and
    // row, tag filter and search reset, lock toggles from the lock mask, keyboard focus.
    void refresh();
    // Keeps the selection on the same preset (by its id) across a rescan of the library.
    void rebuildList();
    // A preset that can not be read any more is reported in a "Load" box; the page stays open.
    void loadSelected();
    const PresetInfo* selectedPreset() const;

    // Opens the file chooser; the chosen files go to importFiles.
    void importPreset();
    // Copies the files into the preset folder, reports the failures in one box and shows
    // the User list (when there were any files) with the first imported preset selected.
    void importFiles (const juce::Array<juce::File>& files);
    void saveAsNew();

    // The texts the page shows for the current filter and selection.
    juce::String listTitle() const;
    juce::String listCountText() const;
    juce::String emptyListText() const; // empty while there are rows

    struct ChainRow
    {
        juce::String module;
        juce::String character; // "Off" when the module is off
        float amount = 0.0f;    // 0 to 100
        bool on = false;
    };
    // One row per module, from the values the entry would load.
    std::array<ChainRow, 4> chainSummary (const PresetInfo& entry) const;
    static juce::String detailSubtitle (const PresetInfo& entry);

    const juce::Array<SidebarItem>& getSidebarItems() const { return sidebarItems; }
    const juce::String& getSelectedKey() const { return selectedKey; }
    const juce::String& getSelectedTag() const { return selectedTag; }
    const juce::Array<int>& getRows() const { return rows; }
    int getSelectedRow() const { return selectedRow; }
    juce::Rectangle<int> getSidebarArea() const { return sidebarArea; }
    juce::Rectangle<int> getDetailArea() const { return detailArea; }
    juce::Rectangle<int> getListHeaderArea() const { return listHeaderArea; }
    juce::AlertWindow* getSaveDialog() const { return saveDialog.get(); }
    juce::AlertWindow* getReplacePrompt() const { return replacePrompt.get(); }
    juce::FileChooser* getChooser() const { return chooser.get(); }

    // The search field exists only while the page is shown (see makeSearchBox).
    juce::TextEditor* getSearchBox() const { return searchBox.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;

private:
    void rebuildList (int wantedIndex);
    void makeSearchBox();
    juce::Rectangle<int> searchBoxBounds() const;
    void layoutSidebar();
    void setLockBit (int module, bool on);
    void showRowOf (const juce::String& presetId);
    void finishSave (const juce::String& name, const juce::String& tags, const juce::String& note);
    void askBeforeReplacing (const juce::File& target, const juce::String& name,
                             const juce::String& tags, const juce::String& note);
    void paintSidebar (juce::Graphics& g);
    void paintListHeader (juce::Graphics& g);
    void paintDetail (juce::Graphics& g, const PresetInfo& entry);

    TavorlineProcessor& processor;
    PresetLibrary& library;

    juce::TextButton backButton { "Back" };
    juce::TextButton importButton { "Import" };
    juce::TextButton saveButton { "Save as new" };
    juce::TextButton loadButton { "Load preset" };
    // A JUCE text editor watches the mouse over the whole desktop for as long as it exists, and
    // that watch polls the display for the pointer 50 times a second once the mouse has moved,
    // so the field is made when the page opens and let go after it closes.
    std::unique_ptr<juce::TextEditor> searchBox;
    juce::OwnedArray<juce::TextButton> tagButtons;
    juce::OwnedArray<juce::TextButton> lockButtons;
    juce::ListBox list { "Presets" };

    juce::Array<SidebarItem> sidebarItems;
    juce::Array<int> rows;
    juce::String selectedKey { "Pop" };
    juce::String selectedTag { "All" };
    juce::Rectangle<int> sidebarArea, detailArea, listHeaderArea;
    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> saveDialog;
    std::unique_ptr<juce::AlertWindow> replacePrompt;
    OwnedMessageBox message; // "Import", "Could not save" and "Load"
    int selectedRow = -1;
    juce::String selectedId; // of the selected row's preset: rows hold indices a rescan renumbers

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace tl::ui
