/*
 * Splits a version text at its first "-" into core and suffix; the validity check and the
 * comparison both start from that split. The comparison normalises its arguments itself, while the
 * validity check expects that to be done already, so "v1.2" fails there. Comparing does not
 * validate: a malformed part counts for as many leading digits as it has.
 */
#include "Versions.h"

namespace tl::update
{
namespace
{

juce::String coreOf (const juce::String& version)
{
    return version.upToFirstOccurrenceOf ("-", false, false);
}

juce::String suffixOf (const juce::String& version)
{
    return version.fromFirstOccurrenceOf ("-", false, false);
}

// The leading decimal number of a part, read as atoi would (leading white space and a "+"
// skipped, digits up to the first non-digit), as its digits without leading zeros. Kept as text
// so that parts of any length compare by value without overflowing.
juce::String leadingNumber (const juce::String& part)
{
    auto p = part.getCharPointer().findEndOfWhitespace();

    if (*p == '+')
        ++p;

    while (*p == '0')
        ++p;

    // A part of only zeros has nothing left here, so 0 becomes the empty text, just like a missing
    // part.
    auto digitsStart = p;

    while (*p >= '0' && *p <= '9')
        ++p;

    return juce::String (digitsStart, p);
}

int compareNumbers (const juce::String& a, const juce::String& b)
{
    // Without leading zeros, more digits means a larger number: "10" beats "9" on length, where
    // text order would put it first. At equal lengths text order matches numeric order.
    if (a.length() != b.length())
        return a.length() < b.length() ? -1 : 1;

    auto order = a.compare (b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

bool isSuffixCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
}

} // namespace

juce::String normaliseVersion (const juce::String& text)
{
    auto trimmed = text.trim();

    if (trimmed.startsWithChar ('v') || trimmed.startsWithChar ('V'))
        return trimmed.substring (1);

    return trimmed;
}

bool isValidVersionCore (const juce::String& core)
{
    return core.isNotEmpty()
        && core.containsOnly ("0123456789.")
        && ! core.startsWithChar ('.')
        && ! core.endsWithChar ('.');
}

bool isValidVersionText (const juce::String& version)
{
    auto core = coreOf (version);

    if (! isValidVersionCore (core))
        return false;

    // The limit counts digits as written, so leading zeros use it up too.
    for (auto& part : juce::StringArray::fromTokens (core, ".", ""))
        if (part.length() > maxVersionPartDigits)
            return false;

    if (! version.containsChar ('-'))
        return true;

    auto suffix = suffixOf (version);

    if (suffix.length() > maxVersionSuffixLength)
        return false;

    // Only the first "-" separates, so a second one lands in the suffix and is refused, as in
    // "1.0-rc-1".
    for (auto p = suffix.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isSuffixCharacter (*p))
            return false;

    return true;
}

int compareVersions (const juce::String& a, const juce::String& b)
{
    auto va = normaliseVersion (a);
    auto vb = normaliseVersion (b);

    auto partsA = juce::StringArray::fromTokens (coreOf (va), ".", "");
    auto partsB = juce::StringArray::fromTokens (coreOf (vb), ".", "");

    // Runs to the longer list; an index past the end of a StringArray gives an empty string, so
    // "1.2" equals "1.2.0".
    for (int i = 0; i < juce::jmax (partsA.size(), partsB.size()); ++i)
    {
        // A missing part reads as no digits, which is 0.
        auto order = compareNumbers (leadingNumber (partsA[i]), leadingNumber (partsB[i]));

        if (order != 0)
            return order;
    }

    auto suffixA = suffixOf (va);
    auto suffixB = suffixOf (vb);

    // Must come before the suffix comparison, which would sort the empty suffix first and make
    // "2.0" older than "2.0-beta".
    if (suffixA.isEmpty() != suffixB.isEmpty())
        return suffixA.isNotEmpty() ? -1 : 1;

    // Natural order compares digit runs as numbers, so "beta.10" is newer than "beta.9".
    auto order = suffixA.compareNatural (suffixB, false);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace tl::update
