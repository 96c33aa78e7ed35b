#include "Utf8Text.h"

#include "engine/OutsideText.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdint>

namespace tl::update
{
namespace
{
// Returns 0 for bytes that can't start a character: continuation bytes, c0 and c1, which begin
// only overlong forms, and f5 upwards, beyond U+10FFFF.
int sequenceLength (std::uint8_t lead)
{
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 0;
}
} // namespace

size_t wholeCharacterLength (const void* data, size_t size)
{
    auto* bytes = static_cast<const std::uint8_t*> (data);

    // A character is at most 4 bytes: look back at most 3 for the start of the last one.
    for (size_t back = 1; back <= 3 && back <= size; ++back)
    {
        const auto b = bytes[size - back];

        if ((b & 0xc0) == 0x80)
            continue;

        const auto needed = sequenceLength (b);
        // For data ending in e2 82, the lead is found at back 2 but needs 3 bytes, so both are
        // dropped. An invalid lead needs 0 and stays, for decodeUtf8() to refuse.
        return needed > (int) back ? size - back : size;
    }

    return size;
}

std::optional<juce::String> decodeUtf8 (const void* data, size_t size)
{
    auto* bytes = static_cast<const std::uint8_t*> (data);
    size_t start = 0;

    if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        start = 3;

    // A zero byte would end the text early without a word.
    if (std::find (bytes + start, bytes + size, 0) != bytes + size)
        return std::nullopt;

    return stringFromUtf8 (bytes + start, size - start);
}

std::optional<juce::String> readTextFile (const juce::File& file, size_t maxBytes)
{
    // Not juce::FileInputStream: its open of a FIFO waits for a writer, with nothing to cancel it.
    const auto read = platform::readRegularFile (file, maxBytes);

    if (! read.has_value())
        return std::nullopt;

    const auto& block = *read;
    auto* bytes = static_cast<const std::uint8_t*> (block.getData());
    const auto size = block.getSize();

    if (size >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff)))
        return juce::String::createStringFromData (bytes, (int) (size & ~(size_t) 1));

    return decodeUtf8 (bytes, wholeCharacterLength (bytes, size));
}

} // namespace tl::update
