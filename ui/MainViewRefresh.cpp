// The main view's 33 ms refresh and its reaction to the update service.

#include "MainView.h"

#include "ModuleTables.h"
#include "../engine/ParamTable.h"
#include "../engine/TavorlineProcessor.h"

#include <cmath>

namespace tl::ui
{

namespace
{
// Zero is caught first because log10 has no finite result there, and very small peaks stop at
// -100. A peak of 0.5 gives about -6.02, while 0.000001 would be -120 and is raised to -100.
float toDb (float x)
{
    return x > 0.0f ? juce::jmax (20.0f * std::log10 (x), -100.0f) : -100.0f;
}

juce::String oneDecimal (float value) { return juce::String ((double) value, 1); }
juce::String whole (float value) { return juce::String ((int) std::lround (value)); }

const juce::String separator = juce::String::fromUTF8 ("  \xc2\xb7  ");
} // namespace

void MainView::timerCallback()
{
    tooltipWindow.releaseWhenMouseAway();
    auto& meters = processor.engine.meters;

    const float inputPeak = MeterBlock::takePeak (meters.inputPeak);
    const float outputPeak = MeterBlock::takePeak (meters.outputPeak);
    inputMeter.setLevels (inputPeak, meters.inputRms.load());
    outputMeter.setLevels (outputPeak, meters.outputRms.load());

    const float compReduction = MeterBlock::takePeak (meters.compGainReductionDb);
    const float deEssReduction = MeterBlock::takePeak (meters.deEssGainReductionDb);
    const float reverbPeak = MeterBlock::takePeak (meters.spaceWetPeak1);
    const float delayPeak = MeterBlock::takePeak (meters.spaceWetPeak2);
    const float limiterReduction = MeterBlock::takePeak (meters.limiterGainReductionDb);

    const float inDb = toDb (inputPeak);
    const float outDb = toDb (outputPeak);
    history.push (inDb, outDb, compReduction + limiterReduction);

    shortTermLufs = meters.outputLufsShort.load();
    autoLevelDb = meters.autoLevelGainDb.load();
    limiterDisplayDb = juce::jmax (0.9f * limiterDisplayDb, limiterReduction);

    if (outDb >= peakHoldDb)
    {
        peakHoldDb = outDb;
        peakHoldTicks = 0;
    }
    else if (++peakHoldTicks > 90)
    {
        peakHoldDb = outDb;
        peakHoldTicks = 0;
    }

    const auto settings = processor.getSettings();
    const float reverbDb = toDb (reverbPeak);
    const float delayDb = toDb (delayPeak);
    const float duckDb = meters.spaceDuckDb.load();
    updateStatusLines (settings, compReduction, deEssReduction, reverbDb, delayDb, duckDb);

    const int listening = processor.listenModule.load();
    for (int i = 0; i < 4; ++i)
        cards[(size_t) i]->solo.setToggleState (i == listening, juce::dontSendNotification);

    MeterFrame frame;
    frame.inputPeakDb = inDb;
    frame.outputPeakDb = outDb;
    frame.compReductionDb = compReduction;
    frame.deEssReductionDb = deEssReduction;
    frame.gateOpen = meters.gateOpen.load();
    frame.reverbWetDb = reverbDb;
    frame.delayWetDb = delayDb;
    frame.duckDb = duckDb;
    frame.limiterReductionDb = limiterReduction;
    frame.bpm = meters.hostBpm.load();
    for (auto& panel : panels)
        panel->update (settings, frame);

    const int slot = processor.getAbSlot();
    slotButtons[0].setToggleState (slot == 0, juce::dontSendNotification);
    slotButtons[1].setToggleState (slot == 1, juce::dontSendNotification);
    undoButton.setEnabled (processor.undoManager.canUndo());
    redoButton.setEnabled (processor.undoManager.canRedo());

    if (! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        processor.undoManager.beginNewTransaction();

    if (++tickCount % 8 == 0)
    {
        refreshPresetName();
        refreshReadouts();
    }
}

void MainView::updateStatusLines (const tl::Settings& settings, float compReduction, float deEssReduction,
                                  float reverbDb, float delayDb, float duckDb)
{
    juce::String dynamics = "GR " + oneDecimal (compReduction) + " dB";
    if (settings.dyn_deess > 0.0f)
        dynamics << separator << "De-ess " << oneDecimal (deEssReduction);
    // 10 dB of reduction is full level. Larger values pass through here, and the card limits them
    // when it paints.
    cards[0]->setStatus (dynamics, compReduction / 10.0f);

    // Any warmth above zero takes the line; the Character's name shows only without it.
    const auto tone = settings.tone_warmth > 0.0f
                          ? "Warmth " + whole (settings.tone_warmth) + " %"
                          : characterNames (1)[settings.tone_char] + " curve";
    // A fixed level, so the Tone dot keeps one brightness while the module is on.
    cards[1]->setStatus (tone, 0.35f);

    const float wet = juce::jmax (reverbDb, delayDb);
    const auto space = "Wet " + (wet < -80.0f ? juce::String ("--") : whole (wet)) + " dB" + separator + "Duck " + oneDecimal (duckDb);
    // The louder of the two wet levels maps -50 dB to 0 and -10 dB to 1, so -30 dB gives 0.5.
    cards[2]->setStatus (space, juce::jlimit (0.0f, 1.0f, (wet + 50.0f) / 40.0f));

    const auto finish = settings.fin_lim_on ? "Limiter " + oneDecimal (limiterDisplayDb) + " dB" : juce::String ("Limiter off");
    cards[3]->setStatus (finish, limiterDisplayDb / 6.0f);
}

void MainView::changeListenerCallback (juce::ChangeBroadcaster*)
{
    auto& service = *updateService;
    const bool available = service.isUpdateAvailable();
    if (available)
        updatePill.show (service.currentRelease);
    else
        updatePill.setVisible (false);

    // A panel already on screen is refreshed in place, and criticalPanelShown is left as it was.
    if (updatePanel.isVisible())
        updatePanel.refresh();
    else if (available && service.currentRelease.critical && ! service.criticalPanelShown)
    {
        // The flag lives in the shared service, so only the first editor that learns of a
        // critical release opens the panel by itself.
        service.criticalPanelShown = true;
        showUpdatePanel();
    }
}

} // namespace tl::ui
