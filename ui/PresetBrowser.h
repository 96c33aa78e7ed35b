#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TavorlineProcessor;

namespace tl::ui
{

// The full-window preset page over the main view. For now it only offers the way back.
class PresetBrowser : public juce::Component
{
public:
    explicit PresetBrowser (TavorlineProcessor& processor);
    ~PresetBrowser() override;

    // Set by the main view; called by Back and Escape.
    std::function<void()> onClose;

    // Called by the main view each time the page is shown.
    void refresh();

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void close();

    TavorlineProcessor& processor;
    juce::TextButton backButton { "Back" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

} // namespace tl::ui
