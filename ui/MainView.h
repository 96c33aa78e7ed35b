#pragma once

#include "DetailPanel.h"
#include "HistoryView.h"
#include "HoverTooltips.h"
#include "look/Knob.h"
#include "LevelMeter.h"
#include "ModuleCard.h"
#include "look/ParamToggle.h"
#include "PresetBrowser.h"
#include "update/UpdatePanel.h"
#include "update/UpdatePill.h"
#include "look/SharedDefaultLook.h"
#include "look/TavorLook.h"
#include "OwnedPopups.h"
#include "RefreshClock.h"
#include "../update/UpdateService.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class TavorlineProcessor;

namespace tl::ui
{

class CoachMark;

// The whole editor surface, built and laid out once at 1200 x 760 design pixels; the editor
// scales it as a whole.
class MainView : public juce::Component,
                 private juce::ChangeListener
{
public:
    explicit MainView (TavorlineProcessor& processor);
    ~MainView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Set by the editor: store the size factor and resize the window.
    std::function<void (double)> onScaleChosen;

    // 0 shows the level history, 1 to 4 the detail page of module tab - 1.
    void selectTab (int tab);
    void showBrowser (bool show);
    void refreshPresetName();
    void showUpdatePanel();
    // The quick-start tip, as a plain component.
    juce::Component& getCoach() const;

    static constexpr int designWidth = 1200;
    static constexpr int designHeight = 760;
    static constexpr int timerPeriodMs = 33;

    // One refresh tick; the refresh clock calls it every 33 ms.
    void timerCallback();

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void showMenu();
    void pasteChain();
    // Recomputes the painted readout texts and repaints the ones that changed.
    void refreshReadouts();
    juce::Rectangle<int> autoLevelArea() const;
    juce::Rectangle<int> outputReadoutArea() const;
    void updateStatusLines (const tl::Settings& settings, float compReduction, float deEssReduction,
                            float reverbDb, float delayDb, float duckDb);

    TavorlineProcessor& processor;

public:
    SharedDefaultLook defaultLook; // alert windows and menus draw with the default look
    TavorLook look;

    juce::TextButton prevButton;
    juce::TextButton nextButton;
    juce::TextButton presetNameButton;
    std::array<juce::TextButton, 2> slotButtons;
    juce::TextButton copyButton { "Copy" };
    juce::TextButton undoButton { "Undo" };
    juce::TextButton redoButton { "Redo" };
    // The embedded fonts have no "⋯", so this button draws its text as dots.
    struct MoreButton : juce::TextButton
    {
        using juce::TextButton::TextButton;
        void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
    };
    MoreButton moreButton;
    ParamToggle matchToggle;
    ParamToggle bypassToggle;

    LevelMeter inputMeter;
    Knob gainKnob;
    Knob lowCutKnob;
    ParamToggle autoToggle;
    ParamToggle slopeToggle;
    ParamToggle phaseToggle;
    ParamToggle monoToggle;

    std::array<std::unique_ptr<ModuleCard>, 4> cards;

    LevelMeter outputMeter;
    Knob mixKnob;
    Knob outputKnob;
    ParamToggle limiterToggle;

    juce::OwnedArray<juce::TextButton> tabs;
    HistoryView history;
    std::array<std::unique_ptr<DetailPanel>, 4> panels;
    int currentTab = 0;

    PresetBrowser browser;
    std::unique_ptr<CoachMark> coach;
    bool showCoach = false;

    std::shared_ptr<tl::update::UpdateService> updateService;
    UpdatePill updatePill;
    UpdatePanel updatePanel;

    HoverTooltips tooltipWindow; // the tooltip window, there while the mouse is over the view

    juce::Rectangle<int> inputArea, outputArea, lowerArea;

    // Refresh state, painted as the OUTPUT and auto-level readouts.
    float shortTermLufs = -70.0f;
    float peakHoldDb = -100.0f;
    float limiterDisplayDb = 0.0f;
    float autoLevelDb = 0.0f;
    int tickCount = 0;
    int peakHoldTicks = 0;

    // The readout texts as painted (empty autoText: no auto-level readout), so that the tick
    // repaints only the readouts whose text changed.
    juce::String autoText;
    juce::String readoutTexts[3];

private:
    // Draws what never changes: the background, logo, the INPUT and OUTPUT panels and labels.
    void paintStaticParts (juce::Graphics&) const;

    // The static parts at the pixel scale they were last drawn at.
    juce::Image background;
    float backgroundScale = 0.0f;

    // Closed first by the destructor: both draw with the shared default look, and the box
    // points at this view.
    OwnedMenu moreMenu;
    OwnedMessageBox pasteMessage;

    // Started at the end of the constructor; the last member, so the ticks stop before anything
    // they use goes.
    std::optional<RefreshClock> refreshClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainView)
};

// The product's logo mark, centred in area.
void drawLogoMark (juce::Graphics& g, juce::Rectangle<float> area);

} // namespace tl::ui
