// One refresh tick of the editor with moving meters on the Overview tab: the tick itself and
// the painting of exactly the areas it asked to repaint, at 100 % and 200 %.

#include "engine/TavorlineProcessor.h"
#include "tests/ui/support/RepaintLog.h"
#include "ui/HistoryView.h"
#include "ui/MainView.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
// What the audio thread would publish between two ticks of a singing voice.
void publishMeters (tl::MeterBlock& m, int tick)
{
    const float phase = (float) tick * 0.37f;
    const float level = 0.25f + 0.2f * std::sin (phase);
    tl::MeterBlock::storeMax (m.inputPeak, level);
    m.inputRms.store (level * 0.4f);
    tl::MeterBlock::storeMax (m.outputPeak, level * 1.2f);
    m.outputRms.store (level * 0.5f);
    m.outputLufsShort.store (-16.0f + 3.0f * std::sin (phase * 0.5f));
    m.autoLevelGainDb.store (1.5f * std::sin (phase * 0.3f));
    tl::MeterBlock::storeMax (m.compGainReductionDb, 4.0f + 3.0f * std::sin (phase * 1.3f));
    tl::MeterBlock::storeMax (m.deEssGainReductionDb, 1.0f + std::sin (phase * 2.1f));
    tl::MeterBlock::storeMax (m.spaceWetPeak1, 0.05f + 0.04f * std::sin (phase));
    tl::MeterBlock::storeMax (m.spaceWetPeak2, 0.03f);
    m.spaceDuckDb.store (3.0f + std::sin (phase));
    tl::MeterBlock::storeMax (m.limiterGainReductionDb, 1.0f + std::sin (phase * 0.7f));
}

// Paints the component at `scale` into the image, only within `areas` (the component's
// coordinates) when they are given: what a window does with the areas a tick asked to repaint,
// each cleared first as JUCE's Linux window clears them.
void paintInto (juce::Image& image, juce::Component& component, float scale, const juce::RectangleList<int>* areas = nullptr)
{
    if (areas != nullptr)
        for (const auto& area : *areas)
            image.clear ((area.toFloat() * scale).getSmallestIntegerContainer());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    if (areas != nullptr)
        g.reduceClipRegion (*areas);
    if (! g.isClipEmpty())
        component.paintEntireComponent (g, true);
}

void refreshTick (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    juce::ScopedJuceInitialiser_GUI juce;
    {
        TavorlineProcessor processor;
        tl::ui::MainView view (processor);
        view.setVisible (true); // repaints of a hidden component go nowhere
        auto* log = new tl::test::RepaintLog (view);

        juce::Image image (juce::Image::ARGB, juce::roundToInt (1200 * scale), juce::roundToInt (760 * scale), true);
        paintInto (image, view, scale);

        int tick = 0;
        for (auto _ : state)
        {
            publishMeters (processor.engine.meters, tick++);
            log->clear();
            view.timerCallback();
            paintInto (image, view, scale, &log->areas);
        }
        state.SetLabel (juce::String (juce::roundToInt (scale * 100)).toStdString() + " %");
    }
}
} // namespace

BENCHMARK (refreshTick)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);

namespace
{
// One tick of the level history alone with a full history of a singing voice (syllables about
// three times a second): the push, and the painting of what it asked to repaint into a window-like
// ARGB image, at 100 % and 200 %.
void historyTick (benchmark::State& state)
{
    const float scale = (float) state.range (0) / 100.0f;
    juce::ScopedJuceInitialiser_GUI juce;
    tl::ui::HistoryView view;
    view.setSize (1168, 252);
    view.setVisible (true);
    auto* log = new tl::test::RepaintLog (view);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1168 * scale), juce::roundToInt (252 * scale), true);
    int tick = 0;
    const auto push = [&] {
        const auto t = (float) tick++ / 30.0f;
        const auto syllable = 0.5f + 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 3.1f * t);
        const auto input = juce::Decibels::gainToDecibels (0.02f + 0.35f * syllable * syllable, -100.0f);
        const auto reduction = juce::jmax (0.0f, 0.5f * (input + 20.0f));
        view.push (input, input - 6.0f - 0.5f * reduction, reduction);
    };
    for (int i = 0; i < tl::ui::HistoryView::length; ++i)
        push();
    paintInto (image, view, scale);
    for (auto _ : state)
    {
        log->clear();
        push();
        paintInto (image, view, scale, &log->areas);
    }
    state.SetLabel (juce::String (juce::roundToInt (scale * 100)).toStdString() + " %");
}
} // namespace

BENCHMARK (historyTick)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
