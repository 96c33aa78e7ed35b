#pragma once

// A processor with its editor in a real window, and the main view's pieces as a user sees them.

#include "UiHarness.h"
#include "RepaintLog.h"
#include "engine/TavorlineProcessor.h"
#include "ui/MainView.h"
#include "ui/TavorlineEditor.h"

#include <gtest/gtest.h>

namespace tl::test::ui
{

// The open popup menu or alert window on the desktop, if any.
juce::Component* findPopupMenu();
juce::AlertWindow* findAlertWindow();

// True under Wine, whose window focus closes JUCE's popup menus at random (a menu closes itself as
// soon as none of the program's windows has the focus).
bool runningUnderWine();

// Opens a menu and chooses an item with the keyboard, as a user would: `downs` presses of Down
// (the first selects the first item), then Return; with `subDowns` >= 0 it opens the highlighted
// item's sub-menu with Right, moves `subDowns` more items down and presses Return.
bool chooseMenuItem (const std::function<void()>& openMenu, int downs, int subDowns = -1);


class EditorTest : public ::testing::Test
{
protected:
    void TearDown() override { closeEditor(); }

    TavorlineEditor& openEditor()
    {
        closeEditor();
        editor.reset (dynamic_cast<TavorlineEditor*> (processor.createEditor()));
        window = std::make_unique<UiWindow> (*editor, 1.0f, true);
        view = findAll<tl::ui::MainView> (*editor).at (0);
        return *editor;
    }

    void closeEditor()
    {
        window.reset();
        editor.reset();
        view = nullptr;
    }

    // Deletes the editor as its owner does, with no message-loop turn until it is gone.
    void deleteEditorAtOnce()
    {
        window->release();
        editor.reset();
        view = nullptr;
    }

    float scale() const { return (float) editor->getWidth() / 1200.0f; }

    // A design pixel of the main view, in the window's pixels.
    juce::Point<float> at (float x, float y) const { return { x * scale(), y * scale() }; }
    juce::Point<float> centre (const juce::Component& c) const { return window->centreOf (c); }
    void click (const juce::Component& c) { window->click (centre (c)); }
    bool chooseFromMore (int downs, int subDowns = -1)
    {
        return chooseMenuItem ([this] { click (view->moreButton); }, downs, subDowns);
    }

    juce::Button& buttonIn (juce::Component& root, const juce::String& text)
    {
        for (auto* b : findAll<juce::Button> (root))
            if (b->getButtonText() == text)
                return *b;
        throw std::runtime_error (("no button " + text).toStdString());
    }

    tl::ui::ModuleCard& card (int i) { return *view->cards[(size_t) i]; }

    // Ticks the refresh by hand, so that the counts are exact.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            view->timerCallback();
    }

    juce::RangedAudioParameter& param (const char* id) { return *processor.apvts.getParameter (id); }
    float value (const char* id) { return param (id).convertFrom0to1 (param (id).getValue()); }

    // The parameter tree writes parameter changes into its state (and so into the undo history)
    // on a timer of its own, up to half a second later: wait until the history holds `steps`
    // undo steps, as a user's next action would come later anyway.
    bool waitForUndoSteps (int steps)
    {
        return pumpUntil ([this, steps] { return processor.undoManager.getUndoDescriptions().size() >= steps; }, 5000);
    }

    int undoStepCount() const { return processor.undoManager.getUndoDescriptions().size(); }

    int undoSteps()
    {
        int steps = 0;
        while (processor.undoManager.canUndo() && steps < 100)
        {
            processor.undoManager.undo();
            ++steps;
        }
        return steps;
    }

    TavorlineProcessor processor;
    std::unique_ptr<TavorlineEditor> editor;
    std::unique_ptr<UiWindow> window;
    tl::ui::MainView* view = nullptr;
};

} // namespace tl::test::ui
