#include "PresetLibrary.h"

namespace tl
{

PresetLibrary::PresetLibrary() = default;

void PresetLibrary::setLoaded (const juce::String& id, const Settings& values)
{
    loadedId = id;
    loadedSnapshot = values;
}

} // namespace tl
