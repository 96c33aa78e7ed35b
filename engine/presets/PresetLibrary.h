#pragma once

#include "../Settings.h"
#include <juce_core/juce_core.h>
#include <functional>

namespace tl
{

// The preset library: knows which preset is loaded and talks to the processor only
// through its callbacks.
class PresetLibrary
{
public:
    PresetLibrary();

    std::function<Settings()> getCurrent;
    std::function<void (const Settings&, int lockMask)> apply;
    std::function<void()> onChanged;

    // Marks a preset as loaded with the values it had, without a change notification.
    void setLoaded (const juce::String& id, const Settings& values);

    juce::String loadedId;
    Settings loadedSnapshot;
};

} // namespace tl
