#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tl::ui
{
// A text button bound to an on/off parameter, drawn in its accent while on.
class ParamToggle : public juce::TextButton
{
public:
    ParamToggle (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId, const juce::String& buttonText,
                 juce::Colour accent, const juce::String& tooltip);
    ~ParamToggle() override;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParamToggle)
};
} // namespace tl::ui
