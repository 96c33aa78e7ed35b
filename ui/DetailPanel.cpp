#include "DetailPanel.h"

#include "DynamicsGraph.h"
#include "FinishGraph.h"
#include "ModuleTables.h"
#include "SpaceGraph.h"
#include "ToneAnalyzer.h"
#include "look/Accent.h"
#include "look/Drawing.h"
#include "look/Fonts.h"
#include "look/Knob.h"
#include "look/ParamToggle.h"
#include "../engine/ParamTable.h"
#include "../engine/TavorlineProcessor.h"

#include <algorithm>

namespace tl::ui
{

// The delay time as a note value (Sync on) or in milliseconds (Sync off).
class RateCell : public juce::Component
{
public:
    RateCell (juce::AudioProcessorValueTreeState& apvts, juce::Colour accent)
        : timeKnob (apvts, "spc_dly_ms", accent, Knob::Style::compact, "Time", "Delay time in ms (used when Sync is off)")
    {
        rateBox.addItemList (tl::delayRateChoices(), 1);
        rateBox.setTooltip ("Delay time as a note value (Sync on)");
        setAccent (rateBox, accent);
        if (auto* param = apvts.getParameter ("spc_dly_rate"))
            rateAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*param, rateBox, apvts.undoManager);
        addAndMakeVisible (rateBox);

        addChildComponent (timeKnob);

        rateLabel.setText ("Rate", juce::dontSendNotification);
        rateLabel.setFont (uiFont (11.5f, true));
        rateLabel.setJustificationType (juce::Justification::centred);
        addAndMakeVisible (rateLabel);
    }

    void setSync (bool sync)
    {
        rateBox.setVisible (sync);
        rateLabel.setVisible (sync);
        timeKnob.setVisible (! sync);
    }

    void resized() override
    {
        const int W = getWidth(), H = getHeight();
        timeKnob.setBounds (0, 0, W, H);
        rateLabel.setBounds (0, 0, W, juce::jmin (H, 16));
        rateBox.setBounds (2, (H - 30) / 2, W - 4, 30);
    }

private:
    juce::ComboBox rateBox;
    juce::Label rateLabel;
    Knob timeKnob;
    std::unique_ptr<juce::ComboBoxParameterAttachment> rateAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RateCell)
};

namespace
{
// Parameter toggles stacked vertically: 30-pixel items with 8-pixel gaps, centred.
class ToggleStack : public juce::Component
{
public:
    ToggleStack() = default;

    void add (std::unique_ptr<juce::Component> item)
    {
        addAndMakeVisible (*item);
        items.push_back (std::move (item));
    }

    void resized() override
    {
        const int n = (int) items.size();
        const int y0 = (getHeight() - 38 * n + 8) / 2;
        for (int i = 0; i < n; ++i)
            items[(size_t) i]->setBounds (0, y0 + 38 * i, juce::jmax (getWidth(), 0), 30);
    }

private:
    std::vector<std::unique_ptr<juce::Component>> items;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToggleStack)
};

constexpr int typeDynamics = 0, typeTone = 1, typeSpace = 2;
} // namespace

DetailPanel::DetailPanel (TavorlineProcessor& p, int pageType)
    : processor (p), type (pageType), colour (moduleColour (pageType))
{
    auto& apvts = processor.apvts;
    const auto toggle = [&] (const char* id, const char* title, const char* tooltip) -> std::unique_ptr<juce::Component>
    { return std::make_unique<ParamToggle> (apvts, id, title, colour, tooltip); };

    if (type == typeDynamics)
    {
        auto* gate = &addGroup ("GATE");
        addKnob (*gate, "dyn_gate_thr", "Threshold", "Below this level the gate turns the signal down (-80 dB = off)");
        addKnob (*gate, "dyn_gate_range", "Range", "How far the gate turns quiet parts down");

        auto* comp = &addGroup ("COMPRESSOR");
        addKnob (*comp, "dyn_macro", "Amount", {});
        addKnob (*comp, "dyn_color", "Color", "Saturation that grows with gain reduction");

        auto* deEss = &addGroup ("DE-ESSER");
        addKnob (*deEss, "dyn_deess", "Amount", {});
        addKnob (*deEss, "dyn_deess_freq", "Focus", "Where sibilance is detected (used when Auto focus is off)");
        addToggle (*deEss, "dyn_deess_auto", "Auto focus", "Follow the strongest sibilance over the last 2 s");

        addKnob (addGroup ("OUTPUT"), "dyn_trim", "Trim", {});

        graph = own (std::make_unique<DynamicsGraph>());
    }
    else if (type == typeTone)
    {
        addGroup ({}).cells.push_back ({ own (std::make_unique<ToneAnalyzer> (processor)), -1 });
        addKnob (addGroup ("COLOUR"), "tone_warmth", "Warmth", "Tube-style saturation, level-matched");
        addKnob (addGroup ("OUTPUT"), "tone_trim", "Trim", {});
    }
    else if (type == typeSpace)
    {
        auto* reverb = &addGroup ("REVERB");
        addKnob (*reverb, "spc_rvb_mix", "Amount", {});
        addKnob (*reverb, "spc_rvb_time", "Time", {});
        addKnob (*reverb, "spc_rvb_pre", "Pre-delay", {});
        addKnob (*reverb, "spc_rvb_duck", "Duck", "Turns the reverb down while the vocal is singing");

        auto* delay = &addGroup ("DELAY");
        addKnob (*delay, "spc_dly_mix", "Amount", {});
        rateCell = own (std::make_unique<RateCell> (apvts, colour));
        delay->cells.push_back ({ rateCell, 76 });
        addKnob (*delay, "spc_dly_fb", "Feedback", {});
        addKnob (*delay, "spc_dly_duck", "Duck", "Turns the delay down while the vocal is singing");
        auto* stack = own (std::make_unique<ToggleStack>());
        stack->add (toggle ("spc_dly_sync", "Sync", "Delay time follows the host tempo"));
        stack->add (toggle ("spc_dly_pp", "Ping-pong", ""));
        delay->cells.push_back ({ stack, 84 });

        auto* shared = &addGroup ("SHARED");
        addKnob (*shared, "spc_tone", "Tone", "Dark to bright, on the reverb and delay only");
        addKnob (*shared, "spc_width", "Width", {});
        addKnob (*shared, "spc_trim", "Trim", {});

        graph = own (std::make_unique<SpaceGraph>());
    }
    else
    {
        auto* polish = &addGroup ("POLISH");
        addKnob (*polish, "fin_double", "Doubler", "Two short modulated copies in the sides only: mono-safe");
        addKnob (*polish, "fin_excite", "Excite", "Harmonics above 4 kHz");
        addKnob (*polish, "fin_width", "Width", {});

        auto* limiter = &addGroup ("LIMITER (RUNS LAST)");
        addToggle (*limiter, "fin_lim_on", "Limiter", "True-peak limiter after Dry/Wet and Output");
        addKnob (*limiter, "fin_lim_ceil", "Ceiling", {});

        addKnob (addGroup ("OUTPUT"), "fin_trim", "Trim", {});

        graph = own (std::make_unique<FinishGraph>());
    }

    if (graph != nullptr)
        addGroup ({}).cells.push_back ({ graph, -1 });
}

DetailPanel::~DetailPanel() = default;

DetailPanel::Group& DetailPanel::addGroup (const juce::String& heading)
{
    groups.push_back ({ heading, {}, {} });
    return groups.back();
}

void DetailPanel::addKnob (Group& group, const juce::String& id, const juce::String& title, const juce::String& tooltip)
{
    auto* knob = own (std::make_unique<Knob> (processor.apvts, id, colour, Knob::Style::compact, title, tooltip));
    group.cells.push_back ({ knob, type == typeSpace ? 64 : 74 });
}

void DetailPanel::addToggle (Group& group, const juce::String& id, const juce::String& title, const juce::String& tooltip)
{
    auto stack = std::make_unique<ToggleStack>();
    stack->add (std::make_unique<ParamToggle> (processor.apvts, id, title, colour, tooltip));
    group.cells.push_back ({ own (std::move (stack)), 90 });
}

void DetailPanel::update (const tl::Settings& settings, const MeterFrame& frame)
{
    if (graph != nullptr)
        graph->update (settings, frame);
    if (rateCell != nullptr)
        rateCell->setSync (settings.spc_dly_sync);
}

void DetailPanel::paint (juce::Graphics& g)
{
    for (const auto& group : groups)
    {
        if (group.heading.isEmpty())
            continue;
        const auto& b = group.bounds;
        drawCard (g, b.toFloat(), 12.0f);
        drawGroupHeading (g, group.heading,
                          { b.getX() + 14, b.getY(), juce::jmax (b.getWidth() - 28, 0), juce::jmin (juce::jmax (b.getHeight(), 0), 30) },
                          juce::Justification::centredLeft);
    }
}

void DetailPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    const auto margin = [] (const Group& g) { return g.heading.isEmpty() ? 0 : 24; };
    const auto isFlexible = [] (const Group& g)
    { return std::any_of (g.cells.begin(), g.cells.end(), [] (const Cell& c) { return c.width < 0; }); };

    int fixedWidths = 0, flexibleGroups = 0;
    for (const auto& group : groups)
    {
        if (isFlexible (group))
        {
            ++flexibleGroups;
            continue;
        }
        fixedWidths += margin (group);
        for (const auto& cell : group.cells)
            fixedWidths += cell.width;
    }

    const int gaps = 12 * ((int) groups.size() - 1);
    const int flexW = flexibleGroups > 0 ? (W - gaps - fixedWidths) / flexibleGroups : 0;

    int x = 0;
    for (auto& group : groups)
    {
        const int p = margin (group);
        const auto cellWidth = [&] (const Cell& c) { return c.width >= 0 ? c.width : flexW - p; };

        int d = p;
        for (const auto& cell : group.cells)
            d += cellWidth (cell);
        group.bounds = { x, 0, d, H };

        const bool headed = p > 0;
        const int top = headed ? 34 : 0;
        const int bandH = headed ? juce::jmax (H - 46, 0) : H;

        int cellX = headed ? x + 12 : x;
        for (const auto& cell : group.cells)
        {
            const int w = cellWidth (cell);
            const int h = cell.width < 0 ? bandH : juce::jmin (bandH, 92);
            cell.component->setBounds (cellX, top + (bandH - h) / 2, w, h);
            cellX += w;
        }
        x += d + 12;
    }
}

} // namespace tl::ui
