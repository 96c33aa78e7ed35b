#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

namespace tl::update
{

// The per-user update settings file, in JUCE's XML properties format. The service keeps its
// values in a juce::PropertiesFile but reads and writes the file itself: JUCE's own load takes
// the text to XmlDocument unchecked and waits on the process lock without limit.

// Tavorline.settings in folder.
juce::File settingsFileIn (const juce::File& folder);

// The options the settings' PropertiesFile is made with: "Tavorline", ".settings", "Brevik
// Audio", per user, case-sensitive keys, XML, no automatic saving. It gets no process lock:
// the service holds its lock itself, with a bounded wait.
juce::PropertiesFile::Options settingsOptions();

// The keys and values of a settings file, case-sensitive. A missing file, or one that isn't a
// sound properties document (unreadable, over 4 MiB, not UTF-8, refused by the XML guard),
// reads as empty.
juce::StringPairArray readSettingsFile (const juce::File& file);

// The keys and values of a settings document's text; empty unless the XML guard passes it.
juce::StringPairArray settingsFromText (const juce::String& text);

// Writes the values through a temporary file that then replaces the target.
bool writeSettingsFile (const juce::File& file, const juce::StringPairArray& values);

// Holds an inter-process lock, waiting at most timeoutMs for it.
class BoundedProcessLock
{
public:
    BoundedProcessLock (juce::InterProcessLock& lockToHold, int timeoutMs)
        : lock (lockToHold), held (lockToHold.enter (timeoutMs)) {}
    ~BoundedProcessLock() { if (held) lock.exit(); }

    bool isHeld() const noexcept { return held; }

private:
    juce::InterProcessLock& lock;
    const bool held;

    JUCE_DECLARE_NON_COPYABLE (BoundedProcessLock)
};

} // namespace tl::update
