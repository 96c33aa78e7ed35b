#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tl::ui
{
// A grid of buttons, one per choice of a choice parameter; the chip of the current value is on.
class ChipGroup : public juce::Component
{
public:
    ChipGroup (juce::RangedAudioParameter& param, const juce::StringArray& names, juce::Colour accent, int columns);
    ~ChipGroup() override;

    void resized() override;

    int getSelected() const noexcept { return selected; }
    juce::TextButton& getChip (int index) { return *chips.getUnchecked (index); }
    int getNumChips() const noexcept { return chips.size(); }

private:
    void showValue (float value);

    juce::OwnedArray<juce::TextButton> chips;
    juce::ParameterAttachment attachment;
    int columns;
    int selected = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChipGroup)
};
} // namespace tl::ui
