#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace tl::update
{

// Feeds come from the network or from a file anyone may write. JUCE's JSON parser recurses once
// per nesting level and reads integers into an int64 without an overflow check, so a text is
// checked here first and only then handed to it.
constexpr int maxJsonNesting = 32;

// The text to give juce::JSON::parse, or nothing when the text is not a JSON object or array,
// is malformed, or nests objects and arrays deeper than maxDepth levels. A number whose integer
// part lies beyond the 64-bit range is replaced by an infinite one of the same sign, so that JUCE
// reads it as a double instead of overflowing. Text after the top-level value is ignored, as
// JUCE's parser ignores it.
std::optional<juce::String> guardedJsonText (const juce::String& text, int maxDepth = maxJsonNesting);

// guardedJsonText, then juce::JSON::parse. False (and a void result) when either refuses.
bool parseGuardedJson (const juce::String& text, juce::var& result, int maxDepth = maxJsonNesting);

} // namespace tl::update
