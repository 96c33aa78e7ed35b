#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace tl::update
{

// Bytes from outside (a fetched feed, a feed file, the settings file) become text only here.
// juce::MemoryBlock::toString and String::fromUTF8 decode without checking.

// The length of the longest prefix of data that doesn't end inside a character: a multi-byte
// sequence cut short by a read limit is dropped.
size_t wholeCharacterLength (const void* data, size_t size);

// The text of well-formed UTF-8 (a leading byte-order mark is dropped), or nothing when the
// bytes hold a NUL, an overlong or truncated sequence or a surrogate.
std::optional<juce::String> decodeUtf8 (const void* data, size_t size);

// At most maxBytes of a file, cut at the last whole character, as text: UTF-16 when the file
// starts with its byte-order mark, else checked UTF-8. Nothing when it can't be read or decoded,
// or isn't a regular file (a FIFO, a device or a folder is refused without waiting on it).
std::optional<juce::String> readTextFile (const juce::File& file, size_t maxBytes);

} // namespace tl::update
