#pragma once

#include "../Settings.h"
#include <juce_core/juce_core.h>
#include <memory>

namespace tl
{

// One entry of the preset list, and the descriptive part of a preset document.
struct PresetInfo
{
    juce::String name;
    juce::String category;
    juce::String author;
    juce::String note;
    juce::StringArray tags;
    bool isFactory = false;
    int factoryIndex = -1;
    juce::File file;
};

// "factory:" + name or "user:" + name.
juce::String presetIdOf (const PresetInfo& info);

// The preset document: every parameter but "bypass" as a Param child, with the meta text.
std::unique_ptr<juce::XmlElement> createPresetXml (const Settings& settings, const PresetInfo& info);

// Reads a preset document leniently: starts from the defaults, ignores unknown ids, limits
// values to their ranges and never restores bypass. The element's own tag is not looked at.
Settings readPresetXml (const juce::XmlElement& xml);

// Parses XML text, refusing what isSafeXmlText refuses (JUCE's parser would run out of stack,
// loop or expand a DTD on hostile input) and text that stops before the document ends (JUCE
// would take a root cut off in its start tag as complete).
std::unique_ptr<juce::XmlElement> parseXmlText (const juce::String& text);

// Parses a preset-sized file; larger files (and missing ones) give nullptr without being read.
std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

// True when the element's tag is "TavorlinePreset", letter case ignored.
bool isPresetDocument (const juce::XmlElement* xml);

// A display name with control characters (line breaks among them) removed: names become
// ids, and ids are stored one per line.
juce::String cleanPresetName (const juce::String& name);

// The tag text split at "," with each piece trimmed and empty pieces dropped.
juce::StringArray splitTags (const juce::String& text);

} // namespace tl
