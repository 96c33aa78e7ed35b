#include "OutsideText.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace tl
{

namespace
{
// A double's decimal exponent has three digits; one more still reads as infinity or zero.
constexpr int maxExponentDigits = 4;
// Far beyond the 17 digits a double holds; JUCE counts every further one in an int.
constexpr int maxMantissaDigits = 1000;
// Nine digits always fit an int; JUCE's negation of a wrapped tenth digit overflows.
constexpr int maxIntDigits = 9;

using Ptr = juce::String::CharPointerType;

// Skips a run of digits, leading zeros not counted; false when more than limit remain.
bool skipDigits (Ptr& p, int limit)
{
    while (*p == '0')
        ++p;
    for (int n = 0; p.isDigit(); ++p)
        if (++n > limit)
            return false;
    return true;
}
} // namespace

bool isValidUtf8 (const char* bytes, size_t numBytes)
{
    if (bytes == nullptr)
        return numBytes == 0;
    if (numBytes > (size_t) INT_MAX || ! juce::CharPointer_UTF8::isValidString (bytes, (int) numBytes))
        return false;

    // JUCE lets overlong forms and UTF-16 surrogates through; our writer would store such a
    // character as a reference that no reader takes back, so they count as damage too.
    for (size_t i = 0; i < numBytes && bytes[i] != 0; ++i)
    {
        const auto lead = (unsigned char) bytes[i];
        const auto next = i + 1 < numBytes ? (unsigned char) bytes[i + 1] : 0;
        if (lead == 0xc0 || lead == 0xc1 || (lead == 0xe0 && next < 0xa0) || (lead == 0xed && next >= 0xa0)
            || (lead == 0xf0 && next < 0x90))
            return false;
    }
    return true;
}

std::optional<juce::String> stringFromUtf8 (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    if (bytes == nullptr || numBytes == 0)
        return juce::String();

    // JUCE would copy bytes after a zero too, but every string operation stops there.
    const auto length = (size_t) (std::find (bytes, bytes + numBytes, '\0') - bytes);
    if (! isValidUtf8 (bytes, length))
        return std::nullopt;
    return juce::String::fromUTF8 (bytes, (int) length);
}

bool hasValidUtf8 (const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    return isValidUtf8 (bytes, std::strlen (bytes));
}

std::optional<double> readFiniteNumber (const juce::String& text)
{
    // The same prefix JUCE's reader takes: white space, a sign, digits with one point, exponent.
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-' || *p == '+')
        ++p;

    if (! skipDigits (p, maxMantissaDigits))
        return std::nullopt;
    if (*p == '.')
    {
        ++p;
        for (int n = 0; p.isDigit(); ++p)
            if (++n > maxMantissaDigits)
                return std::nullopt;
    }

    if (*p == 'e' || *p == 'E')
    {
        ++p;
        if (*p == '-' || *p == '+')
            ++p;
        if (! skipDigits (p, maxExponentDigits))
            return std::nullopt;
    }

    const double value = text.getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

int readInt (const juce::String& text, int fallback)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    if (*p == '-')
        ++p;
    if (! skipDigits (p, maxIntDigits))
        return fallback;
    return text.getIntValue();
}

} // namespace tl
