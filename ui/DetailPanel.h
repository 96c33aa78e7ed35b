#pragma once

#include "MeterFrame.h"
#include "../engine/Settings.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class TavorlineProcessor;

namespace tl::ui
{

class ModuleGraph;
class RateCell;

// One module's detail page below the cards (0 Dynamics, 1 Tone, 2 Space, 3 Finish; any other
// type builds the Finish page): a row of headed groups of controls for the module's detail
// parameters, and the module's live picture in the width the groups leave.
class DetailPanel : public juce::Component
{
public:
    DetailPanel (TavorlineProcessor& processor, int type);
    ~DetailPanel() override;

    // Called by the main view on every refresh tick, shown or not.
    void update (const tl::Settings& settings, const MeterFrame& frame);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct Cell
    {
        juce::Component* component = nullptr;
        int width = -1; // -1: takes what the fixed cells leave
    };

    struct Group
    {
        juce::String heading; // empty: no card and no heading
        std::vector<Cell> cells;
        juce::Rectangle<int> bounds;
    };

    Group& addGroup (const juce::String& heading);
    void addKnob (Group& group, const juce::String& id, const juce::String& title, const juce::String& tooltip);
    void addToggle (Group& group, const juce::String& id, const juce::String& title, const juce::String& tooltip);

    template <typename ComponentType>
    ComponentType* own (std::unique_ptr<ComponentType> component)
    {
        auto* raw = component.get();
        addAndMakeVisible (*raw);
        owned.push_back (std::move (component));
        return raw;
    }

    TavorlineProcessor& processor;
    int type;
    juce::Colour colour;
    std::vector<Group> groups;
    std::vector<std::unique_ptr<juce::Component>> owned;
    RateCell* rateCell = nullptr;
    ModuleGraph* graph = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPanel)
};

} // namespace tl::ui
