#pragma once

#include "look/ChipGroup.h"
#include "look/Knob.h"
#include "look/PowerButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <functional>

class TavorlineProcessor;

namespace tl::ui
{

// The compact face of one module on the overview: power, name, live status line, solo,
// "Edit", the Character as a name with steps and as chips, and three knobs.
class ModuleCard : public juce::Component
{
public:
    ModuleCard (TavorlineProcessor& processor, int index, std::function<void (int)> onEdit);
    ~ModuleCard() override;

    // The status line and its level (0 to 1). Repaints the status band only when something
    // visible changed.
    void setStatus (const juce::String& text, float level);
    const juce::String& getStatusText() const { return statusText; }
    float getStatusLevel() const { return statusLevel; }

    // Previous (-1) or next (+1) Character, wrapping, as one host-notified change.
    void stepCharacter (int delta);

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Rectangle<int> characterNameArea() const;

    TavorlineProcessor& processor;
    const int index;
    const juce::Colour colour;
    PowerButton power;

public:
    // Its toggle state follows the processor's listen selection (set by the main view).
    juce::TextButton solo { "S" };

private:
    juce::TextButton edit { "Edit" };
    juce::TextButton prevCharacter;
    juce::TextButton nextCharacter;
    Knob amountKnob;
    Knob secondKnob;
    Knob thirdKnob;
    ChipGroup characterChips;
    juce::String statusText;
    float statusLevel = 0.0f;

    // The power state and the Character change the card's drawing, whatever changed them
    // (clicks, presets, undo, A/B, the host).
    juce::ParameterAttachment powerWatch;
    juce::ParameterAttachment characterWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleCard)
};

} // namespace tl::ui
