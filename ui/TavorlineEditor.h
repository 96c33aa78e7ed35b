#pragma once

#include "MainView.h"

#include <juce_audio_processors/juce_audio_processors.h>

class TavorlineProcessor;

// The plug-in's window: one main view at its design size, scaled to the window as a whole.
// The size factor is stored in the processor state, so each instance reopens at its own size.
class TavorlineEditor : public juce::AudioProcessorEditor
{
public:
    explicit TavorlineEditor (TavorlineProcessor& processor);
    ~TavorlineEditor() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    static constexpr double minScale = 0.75;
    static constexpr double maxScale = 2.0;

private:
    // Once the editor is in a window on the desktop, the window's frame and display are known:
    // a size that doesn't fit them is reduced there.
    void parentHierarchyChanged() override;

    // The largest factor up to `wanted` (limited to the editor's range, never below minScale) at
    // which the editor and the frame of its window fit the user area of the window's display.
    double fittingScale (double wanted) const;
    void setSizeForScale (double scale);
    // A window of the program's own (the standalone program's) is moved back onto its display.
    void keepWindowOnDisplay();

    TavorlineProcessor& processor;
    tl::ui::MainView view;
    // Resizes made while the window is being set up (the size limits resize it too) are not
    // the user's choice and must not replace the stored factor.
    bool storesScale = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TavorlineEditor)
};
