#pragma once

#include "PresetDocument.h"

#include <juce_core/juce_core.h>
#include <optional>

namespace tl
{

// What the preset list takes from one preset document: the root's descriptive attributes,
// each as the parsed element holds it (a missing name or author is told apart from an empty one).
struct PresetSummary
{
    std::optional<juce::String> name;
    std::optional<juce::String> author;
    juce::String note;
    juce::String tags;

    bool operator== (const PresetSummary& other) const
    {
        return name == other.name && author == other.author && note == other.note && tags == other.tags;
    }
};

// The summary of a preset file's text, or nothing when parseXmlText and isPresetDocument refuse
// it. Documents laid out as our writer lays them out are checked and read in one pass without
// building the tree; any other text goes through the full parser, so the answer is always the
// full parser's.
std::optional<PresetSummary> summarisePresetText (const juce::String& text);

// The full parser's answer alone.
std::optional<PresetSummary> summarisePresetTextFully (const juce::String& text);

// The one-pass reader alone: a summary only for text it can vouch for (which the full parser
// then accepts with the same attributes), nothing for anything it doesn't handle, whether that
// is a preset or not.
std::optional<PresetSummary> summariseWriterForm (const juce::String& text);

// The list entry of a user preset file with that summary.
PresetInfo userPresetInfo (const juce::File& file, const PresetSummary& summary);

} // namespace tl
