#include "PresetBrowser.h"

#include "../engine/TavorlineProcessor.h"

namespace tl::ui
{

PresetBrowser::PresetBrowser (TavorlineProcessor& p)
    : processor (p)
{
    setWantsKeyboardFocus (true);
    backButton.setTooltip ("Back to the plugin (Esc)");
    backButton.onClick = [this] { close(); };
    addAndMakeVisible (backButton);
}

PresetBrowser::~PresetBrowser() = default;

void PresetBrowser::refresh()
{
    grabKeyboardFocus();
}

void PresetBrowser::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
}

void PresetBrowser::resized()
{
    backButton.setBounds (16, 24, 80, 32);
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

void PresetBrowser::close()
{
    if (onClose)
        onClose();
}

} // namespace tl::ui
