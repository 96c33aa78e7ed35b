#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace tl
{

// Text from a host, a file or the clipboard, checked before JUCE's string and number code sees
// it. JUCE 7's UTF-8 reader steps over the terminator on a cut-off multi-byte sequence, and its
// number readers accumulate exponents and integers without overflow checks.

// True when the bytes, up to numBytes or the first zero byte (where a string ends), are UTF-8
// that JUCE's string code can walk safely, without overlong forms or surrogates.
bool isValidUtf8 (const char* bytes, size_t numBytes);

// The text of outside bytes (up to the first zero byte), or nothing when they are not valid UTF-8.
std::optional<juce::String> stringFromUtf8 (const void* data, size_t numBytes);

// For a string JUCE built from outside bytes without a check (the clipboard): true when its own
// bytes are valid UTF-8. Call it before any other use of the string.
bool hasValidUtf8 (const juce::String& text);

// The number at the start of the text as JUCE's getDoubleValue reads it, or nothing when that is
// not finite, or when its exponent or digit run is longer than any double needs (JUCE would
// overflow an int reading it).
std::optional<double> readFiniteNumber (const juce::String& text);

// The integer at the start of the text as JUCE's getIntValue reads it, or fallback when it has
// more digits than an int holds safely.
int readInt (const juce::String& text, int fallback);

} // namespace tl
