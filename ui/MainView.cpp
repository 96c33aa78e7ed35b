#include "MainView.h"

#include "ModuleTables.h"
#include "look/Accent.h"
#include "look/Fonts.h"
#include "look/Palette.h"
#include "../engine/TavorlineProcessor.h"

namespace tl::ui
{

// The quick-start card over the content area, shown until the user dismisses it.
class CoachMark : public juce::Component
{
public:
    // The callback becomes the button's click handler, so the card neither hides itself nor
    // remembers its dismissal; the owner does both.
    explicit CoachMark (std::function<void()> onDismiss)
    {
        gotIt.setButtonText ("Got it");
        setAccent (gotIt, Palette::accent);
        gotIt.setToggleState (true, juce::dontSendNotification);
        gotIt.onClick = std::move (onDismiss);
        addAndMakeVisible (gotIt);
    }

    void resized() override { gotIt.setBounds (getWidth() - 98, 14, 80, 28); }

    void paint (juce::Graphics& g) override
    {
        const int w = getWidth();
        const int h = getHeight();
        g.setColour (Palette::popup.withAlpha ((juce::uint8) 0xf7));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 14.0f);
        g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x99));
        g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 14.0f, 1.0f);

        const int x = 18;
        const int textWidth = juce::jmax (w - 36, 0);
        // Height left between the 14 px margins; each text row takes what it needs or what is
        // left, so text never runs past the bottom margin. At 112 px there are 84: the title takes
        // 24, two lines take 22 each and the third gets 16.
        int remaining = juce::jmax (h - 28, 0);
        int y = 14;

        const int titleHeight = juce::jmin (remaining, 24);
        g.setFont (displayFont (16.0f));
        g.setColour (Palette::text);
        g.drawText ("Quick start", x, y, textWidth, titleHeight, juce::Justification::centredLeft, true);
        y += titleHeight;
        remaining -= titleHeight;

        static const char* const lines[] = {
            "1.  Set Input so the meter sits in the green.",
            "2.  Pick a preset (click its name above).",
            "3.  Adjust the four big Amount knobs.",
        };
        g.setFont (uiFont (13.0f, false));
        g.setColour (Palette::textDim);
        for (auto* line : lines)
        {
            const int lineHeight = juce::jmin (remaining, 22);
            g.drawText (line, x, y, textWidth, lineHeight, juce::Justification::centredLeft, true);
            y += lineHeight;
            remaining -= lineHeight;
        }
    }

private:
    juce::TextButton gotIt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CoachMark)
};

namespace
{
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Indexed by tab number as in selectTab: 0 is the level history, and i + 1 belongs to panel i.
const char* const tabNames[5] = { "Overview", "Dynamics", "Tone", "Space", "Finish" };
} // namespace

MainView::MainView (TavorlineProcessor& p)
    : processor (p),
      prevButton (utf8 ("\xe2\x80\xb9")),
      nextButton (utf8 ("\xe2\x80\xba")),
      moreButton (utf8 ("\xe2\x8b\xaf")),
      matchToggle (p.apvts, "out_match", "Match", Palette::accent, "Match Level: compare with Bypass at equal loudness"),
      bypassToggle (p.apvts, "bypass", "Bypass", Palette::pink, {}),
      gainKnob (p.apvts, "in_gain", Palette::accent, Knob::Style::compact, "Gain", "Set so the meter sits in the green zone"),
      lowCutKnob (p.apvts, "in_hpf_freq", Palette::accent, Knob::Style::compact, "Low cut", "Input high-pass filter"),
      autoToggle (p.apvts, "in_autolevel", "Auto", Palette::accent, "Auto-Level: rides the input towards -18 dBFS before the compressor"),
      slopeToggle (p.apvts, "in_hpf_slope", "24 dB", Palette::accent, "Steeper high-pass: 24 dB/oct instead of 12"),
      phaseToggle (p.apvts, "in_phase", utf8 ("\xc3\x98"), Palette::accent, "Invert polarity"),
      monoToggle (p.apvts, "in_mono", "Mono", Palette::accent, "Sum a stereo-recorded vocal to mono"),
      mixKnob (p.apvts, "out_mix", Palette::accent, Knob::Style::compact, "Dry/Wet", {}),
      outputKnob (p.apvts, "out_gain", Palette::accent, Knob::Style::compact, "Output", {}),
      limiterToggle (p.apvts, "fin_lim_on", "Limiter", Palette::pink, "Output limiter (ceiling in the Finish tab)"),
      browser (p),
      updateService (tl::update::sharedUpdateService()),
      updatePanel (*updateService),
      tooltipWindow (*this, 700)
{
    slotButtons[0].setButtonText ("A");
    slotButtons[1].setButtonText ("B");

    setLookAndFeel (&look);

    for (auto* child : std::initializer_list<juce::Component*> {
             &prevButton, &presetNameButton, &nextButton, &slotButtons[0], &slotButtons[1], &copyButton, &undoButton,
             &redoButton, &matchToggle, &bypassToggle, &moreButton, &inputMeter, &gainKnob, &lowCutKnob, &autoToggle,
             &slopeToggle, &phaseToggle, &monoToggle, &outputMeter, &mixKnob, &outputKnob, &limiterToggle, &history })
        addAndMakeVisible (child);

    prevButton.setTooltip ("Previous preset in this folder");
    prevButton.onClick = [this] { processor.library.stepPreset (-1, processor.getLockMask()); };
    nextButton.setTooltip ("Next preset in this folder");
    nextButton.onClick = [this] { processor.library.stepPreset (+1, processor.getLockMask()); };
    presetNameButton.setTooltip ("Open the preset browser");
    presetNameButton.onClick = [this] { showBrowser (true); };
    for (int slot = 0; slot < 2; ++slot)
    {
        auto& button = slotButtons[(size_t) slot];
        setAccent (button, Palette::accent);
        button.setTooltip ("Compare slot " + button.getButtonText());
        button.onClick = [this, slot] { processor.switchSlot (slot); };
    }
    copyButton.setTooltip ("Copy these settings into the other A/B slot");
    copyButton.onClick = [this] { processor.copyToOtherSlot(); };
    undoButton.onClick = [this] { processor.undoManager.undo(); };
    redoButton.onClick = [this] { processor.undoManager.redo(); };
    moreButton.setTooltip ("Size, copy / paste chain, presets folder");
    moreButton.onClick = [this] { showMenu(); };

    inputMeter.showZone = true;
    inputMeter.setTooltip ("Input level after Gain. Aim for the green zone (-18 dBFS RMS)");
    outputMeter.setTooltip ("Output level");

    for (int i = 0; i < 4; ++i)
    {
        cards[(size_t) i] = std::make_unique<ModuleCard> (processor, i, [this] (int tab) { selectTab (tab); });
        addAndMakeVisible (*cards[(size_t) i]);
        panels[(size_t) i] = std::make_unique<DetailPanel> (processor, i);
        addChildComponent (*panels[(size_t) i]);
    }

    const juce::Colour tabColours[5] = { Palette::text, Palette::accent, Palette::amber, Palette::violet, Palette::pink };
    for (int i = 0; i < 5; ++i)
    {
        auto* tab = tabs.add (new juce::TextButton (tabNames[i]));
        setAccent (*tab, tabColours[i]);
        tab->onClick = [this, i] { selectTab (i); };
        addAndMakeVisible (tab);
    }

    showCoach = ! processor.getCoachSeen();
    coach = std::make_unique<CoachMark> ([this] {
        showCoach = false;
        coach->setVisible (false);
        processor.setCoachSeen (true);
    });
    // The tip lies over the level history, which repaints on every tick: keep its drawing.
    coach->setBufferedToImage (true);
    addChildComponent (*coach);

    browser.onClose = [this] { showBrowser (false); };
    addChildComponent (browser);

    updatePill.onClick = [this] { showUpdatePanel(); };
    addChildComponent (updatePill);
    addChildComponent (updatePanel);

    updateService->addChangeListener (this);

    processor.library.onChanged = [safe = juce::Component::SafePointer<MainView> (this)] {
        if (safe == nullptr)
            return;
        juce::MessageManager::callAsync ([safe] {
            if (auto* view = safe.getComponent())
                view->refreshPresetName();
        });
    };

    setSize (designWidth, designHeight);
    selectTab (0);
    refreshPresetName();
    refreshReadouts();
    refreshClock.emplace (*this, timerPeriodMs, [this] { timerCallback(); });
    changeListenerCallback (updateService.get());
    updateService->autoCheckIfDue();
}

MainView::~MainView()
{
    // The menu and the message box close with the view, before anything they use goes.
    moreMenu.close();
    pasteMessage.close();
    updateService->removeChangeListener (this);
    processor.library.onChanged = nullptr;
    processor.listenModule.exchange (-1);
    setLookAndFeel (nullptr);
}

juce::Component& MainView::getCoach() const
{
    return *coach;
}

void MainView::resized()
{
    // A null image makes the next paint draw the static parts again.
    background = {}; // the panels it holds follow the layout
    // All positions are design pixels for a 1200 x 760 view and don't adapt to another size;
    // scaling is applied from outside.
    prevButton.setBounds (300, 24, 32, 32);
    presetNameButton.setBounds (336, 24, 300, 32);
    nextButton.setBounds (640, 24, 32, 32);
    slotButtons[0].setBounds (700, 24, 34, 32);
    slotButtons[1].setBounds (738, 24, 34, 32);
    copyButton.setBounds (776, 24, 56, 32);
    undoButton.setBounds (850, 24, 58, 32);
    redoButton.setBounds (912, 24, 58, 32);
    matchToggle.setBounds (988, 24, 66, 32);
    bypassToggle.setBounds (1058, 24, 76, 32);
    moreButton.setBounds (1140, 24, 44, 32);

    inputArea = { 16, 76, 112, 364 };
    outputArea = { 1056, 76, 128, 364 };
    // Cards are 217 wide with 12 px gaps, hence the step of 229. They start at 140, 369, 598 and
    // 827, and the last ends at 1044, 12 px before the output panel.
    for (int i = 0; i < 4; ++i)
        cards[(size_t) i]->setBounds (140 + 229 * i, 76, 217, 364);

    // The readout under these controls is placed from the bottom of monoToggle, and the -18 mark
    // from the bounds of inputMeter, so moving either moves what is painted beside it.
    const int ix = inputArea.getX();
    inputMeter.setBounds (ix + 18, 112, 16, 120);
    gainKnob.setBounds (ix + 4, 242, 52, 72);
    lowCutKnob.setBounds (ix + 56, 242, 52, 72);
    autoToggle.setBounds (ix + 14, 324, 40, 26);
    slopeToggle.setBounds (ix + 58, 324, 40, 26);
    phaseToggle.setBounds (ix + 14, 356, 40, 26);
    monoToggle.setBounds (ix + 58, 356, 40, 26);

    const int ox = outputArea.getX();
    outputMeter.setBounds (ox + 18, 112, 16, 120);
    mixKnob.setBounds (ox + 6, 242, 58, 72);
    outputKnob.setBounds (ox + 64, 242, 58, 72);
    limiterToggle.setBounds (ox + 14, 324, outputArea.getWidth() - 28, 26);

    lowerArea = { 16, 452, 1168, 292 };
    for (int i = 0; i < tabs.size(); ++i)
        tabs[i]->setBounds (16 + 102 * i, lowerArea.getY(), 96, 30);

    // The 40 px on top hold the 30 px tab row and a gap, leaving a page of 252 px from y = 492.
    // The history and all four panels share these bounds, as only one of them shows at a time.
    const juce::Rectangle<int> content (lowerArea.getX(), lowerArea.getY() + 40, lowerArea.getWidth(), juce::jmax (0, lowerArea.getHeight() - 40));
    history.setBounds (content);
    for (auto& panel : panels)
        panel->setBounds (content);

    // Sits 16 px inside the top right corner of the page: x runs from 788 to 1168, with the lower
    // area ending at 1184.
    coach->setBounds (lowerArea.getRight() - 396, lowerArea.getY() + 56, 380, 112);
    // The browser and the update panel cover the whole view, so coordinates given to the update
    // panel equal view coordinates.
    browser.setBounds (getLocalBounds());
    updatePill.setBounds (190, 28, 102, 24);
    updatePanel.setBounds (getLocalBounds());
}

// Expects 0 to 4. Tab 0 shows the history and tab i + 1 shows panel i; any other number would hide
// every page.
void MainView::selectTab (int tab)
{
    currentTab = tab;
    history.setVisible (tab == 0);
    for (int i = 0; i < 4; ++i)
        panels[(size_t) i]->setVisible (tab == i + 1);
    // The buttons only mirror currentTab, so their state is set without notifying listeners.
    for (int i = 0; i < tabs.size(); ++i)
        tabs[i]->setToggleState (tab == i, juce::dontSendNotification);
    coach->setVisible (showCoach && tab == 0);
    repaint (lowerArea);
}

// Opening raises the browser above its siblings, gives it keyboard focus and reloads it. The
// preset name is refreshed on closing as well, as it may have changed meanwhile.
void MainView::showBrowser (bool show)
{
    browser.setVisible (show);
    if (show)
    {
        browser.toFront (true);
        browser.refresh();
    }
    refreshPresetName();
}

// A modified preset shows its name followed by " *". Comparing with the button's text first keeps
// repeated calls from causing repaints.
void MainView::refreshPresetName()
{
    auto text = processor.library.currentName();
    if (processor.library.isModified())
        text << " *";
    if (text != presetNameButton.getButtonText())
        presetNameButton.setButtonText (text); // repaints the button
}

} // namespace tl::ui
