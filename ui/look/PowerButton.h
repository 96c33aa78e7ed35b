#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tl::ui
{
// The round on/off button of a module card.
class PowerButton : public juce::Button
{
public:
    PowerButton (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId, juce::Colour accent);
    ~PowerButton() override;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PowerButton)
};
} // namespace tl::ui
