#pragma once

#include <juce_core/juce_core.h>

namespace tl::update
{

// A version text is a core of decimal parts joined by dots, optionally followed by "-" and a
// pre-release suffix ("1.2.0", "2.0-beta.3").

// Longest core part and longest suffix a feed may carry.
constexpr int maxVersionPartDigits = 9;
constexpr int maxVersionSuffixLength = 32;

// Trimmed, with one leading "v" or "V" dropped.
juce::String normaliseVersion (const juce::String& text);

// Not empty, only digits and dots, and neither starting nor ending with a dot.
bool isValidVersionCore (const juce::String& core);

// The whole (already normalised) version text as a feed may give it: a valid core whose parts
// have at most maxVersionPartDigits digits, optionally "-" and a suffix of ASCII letters, digits
// and dots of at most maxVersionSuffixLength characters.
bool isValidVersionText (const juce::String& version);

// -1 when a is older than b, 0 when equal, 1 when newer. Core parts compare by numeric value
// (leading digits only, a missing part counting as 0); a version with a suffix is older than the
// same core without one; two suffixes compare in natural order, case ignored.
int compareVersions (const juce::String& a, const juce::String& b);

} // namespace tl::update
