#pragma once

#include "ui/look/TavorSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace tl::ui
{
// A titled knob or fader bound to one parameter, with a value text that can be typed into (click on
// it, or Alt-click the knob). Double-click resets to the parameter's default.
class Knob : public juce::Component,
             private juce::AudioProcessorParameter::Listener,
             private juce::AsyncUpdater
{
public:
    enum class Style
    {
        compact = 0, // title above, knob, value text below
        big = 1,     // knob with the value text inside it, title below
        fader = 2    // vertical fader between title and value text
    };

    Knob (juce::AudioProcessorValueTreeState& apvts, const juce::String& paramId, juce::Colour accent,
          Style style, const juce::String& title, const juce::String& tooltip);
    ~Knob() override;

    void paint (juce::Graphics&) override {}
    void resized() override;

    // For views and tests that need the parts.
    TavorSlider& getSlider() noexcept { return slider; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getValueLabel() noexcept { return valueLabel; }

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;
    void applyTypedValue();

    juce::RangedAudioParameter* param;
    juce::UndoManager* undoManager;
    Style style;
    TavorSlider slider;
    juce::Label titleLabel;
    juce::Label valueLabel;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
} // namespace tl::ui
