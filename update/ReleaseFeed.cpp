/*
 * Turns a signed feed into a Release in two stages. parseReleaseFeed reads the outer JSON, takes
 * "release" and "signature" from it, and passes the release text on only after verifyFeedSignature
 * has accepted it. parseReleaseText then parses that same text as JSON of its own, so the
 * signature covers exactly what is read. An invalid version or download address refuses the whole
 * release, while an unusable hash, size or notes address merely leaves its field empty or zero.
 * The downloading code applies isSha256Hex and isSecureUrl again before it acts on a release.
 */
#include "ReleaseFeed.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <cstdint>
#include <limits>

#ifndef TAVORLINE_UPDATE_PUBLIC_KEY
 #define TAVORLINE_UPDATE_PUBLIC_KEY ""
#endif

namespace tl::update
{
namespace
{

// The text of a scalar JSON value. JUCE would render an object as its memory address and an
// array as "[Array]"; neither is meaningful text, so they read as empty.
juce::String scalarText (const juce::var& value)
{
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return value.toString();

    return {};
}

// A decimal integer text read like String::getLargeIntValue, but 0 when it doesn't fit.
juce::int64 int64FromText (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    bool negative = *p == '-';

    if (negative)
        ++p;

    constexpr auto limit = (std::uint64_t) std::numeric_limits<std::int64_t>::max();
    std::uint64_t magnitude = 0;

    // Stops at the first character that isn't a digit: "12 MB" gives 12, and a text without digits
    // gives 0.
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        auto digit = (std::uint64_t) (*p - '0');

        // Tested before multiplying, so magnitude never exceeds limit and negating it can't
        // overflow either.
        if (magnitude > (limit - digit) / 10)
            return 0;

        magnitude = magnitude * 10 + digit;
    }

    return negative ? -(juce::int64) magnitude : (juce::int64) magnitude;
}

// "size": a 64-bit integer, 0 when absent, below 1, not finite or out of range.
juce::int64 sizeFrom (const juce::var& value)
{
    juce::int64 size = 0;

    if (value.isInt() || value.isInt64() || value.isBool())
    {
        size = (juce::int64) value;
    }
    else if (value.isDouble())
    {
        auto d = (double) value;
        constexpr double twoTo63 = 9223372036854775808.0;

        // Converting a double outside the int64 range is undefined behaviour. The upper bound is
        // exclusive because 2^63 is a double but one more than the largest int64. An integer that
        // guardedJsonText made infinite ends here as 0.
        if (! std::isfinite (d) || d >= twoTo63 || d < -twoTo63)
            return 0;

        size = (juce::int64) d;
    }
    else if (value.isString())
    {
        size = int64FromText (value.toString());
    }

    return size < 1 ? 0 : size;
}

juce::StringArray notesFrom (const juce::var& value)
{
    juce::StringArray notes;

    // An array gives one note per element, a plain string one per line. "A\n\n  B" becomes "A" and
    // "  B": the blank line goes in removeEmptyStrings, the indentation stays.
    if (auto* lines = value.getArray())
    {
        for (auto& line : *lines)
        {
            auto text = scalarText (line).trim();

            if (text.isNotEmpty())
                notes.add (text);
        }
    }
    else
    {
        auto text = scalarText (value).trim();

        // Lines keep their own indentation.
        if (text.isNotEmpty())
            notes.addLines (text);
    }

    notes.removeEmptyStrings (true);
    return notes;
}

juce::var propertyOf (const juce::var& object, const juce::String& name)
{
    auto* dynamicObject = object.getDynamicObject();

    // A value that isn't an object has no dynamic object, so a missing "downloads" ends here. An
    // Identifier must not be made from an empty name.
    if (dynamicObject == nullptr || name.isEmpty())
        return {};

    return dynamicObject->getProperty (juce::Identifier (name));
}

bool isUnsafeUrlCharacter (juce::juce_wchar c)
{
    if (c < 0x20 || (c >= 0x7f && c <= 0xa0))  // C0 and C1 controls, DEL, no-break space
        return true;

    switch (c)
    {
        case ' ': case '"': case '\'': case '`': case '$': case '\\': case '<': case '>':
        case 0x1680: case 0x2028: case 0x2029: case 0x202f: case 0x205f: case 0x3000: case 0xfeff:
            return true;
        default:
            break;
    }

    return (c >= 0x2000 && c <= 0x200b) || juce::CharacterFunctions::isWhitespace (c);
}

} // namespace

std::optional<Release> parseReleaseFeed (const juce::String& feedText,
                                         const juce::String& platformKey,
                                         const juce::String& keyText)
{
    juce::var feed;

    // The guard also accepts an array at the top level, which isObject refuses here.
    if (! parseGuardedJson (feedText, feed) || ! feed.isObject() || ! feed.hasProperty ("release"))
        return std::nullopt;

    // The release is expected as a string that holds JSON, because a signature needs exact bytes.
    // An object in its place reads as empty.
    auto releaseText = scalarText (feed["release"]);
    auto signatureText = scalarText (feed["signature"]);

    if (! verifyFeedSignature (releaseText, signatureText, keyText))
        return std::nullopt;

    return parseReleaseText (releaseText, platformKey);
}

std::optional<Release> parseReleaseText (const juce::String& releaseText, const juce::String& platformKey)
{
    juce::var object;

    if (! parseGuardedJson (releaseText, object) || ! object.isObject())
        return std::nullopt;

    Release release;
    release.version = normaliseVersion (scalarText (object["version"]));

    if (! isValidVersionText (release.version))
        return std::nullopt;

    release.released = scalarText (object["released"]).trim();
    // An absent "critical" is a void var, which converts to false.
    release.critical = (bool) object["critical"];

    auto notesUrl = scalarText (object["notesUrl"]).trim();

    if (isSecureUrl (notesUrl))
        release.notesUrl = notesUrl;

    release.notes = notesFrom (object["notes"]);

    // An entry is either an object with address, hash and size or just the address as a string.
    // The second form leaves sha256 empty, so canInstallInApp is false for it.
    auto entry = propertyOf (object["downloads"], platformKey);

    if (entry.isObject())
    {
        release.url = scalarText (entry["url"]).trim();

        // Lower case is needed for isSha256Hex and for the later text comparison with a computed
        // hash, which JUCE writes in lower case.
        auto hash = scalarText (entry["sha256"]).trim().toLowerCase();

        if (isSha256Hex (hash))
            release.sha256 = hash;

        release.size = sizeFrom (entry["size"]);
    }
    else if (entry.isString())
    {
        release.url = entry.toString().trim();
    }

    // Also catches a feed with no entry for the platform, since url is still empty then.
    if (! isSecureUrl (release.url))
        return std::nullopt;

    return release;
}

bool isSha256Hex (const juce::String& text)
{
    // The length has to be tested as well: containsOnly accepts shorter texts, even an empty one.
    return text.length() == 64 && text.containsOnly ("0123456789abcdef");
}

bool isSecureUrl (const juce::String& text)
{
    if (! text.startsWithIgnoreCase ("https://") || text.length() < 9)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        if (isUnsafeUrlCharacter (*p))
            return false;

    return true;
}

juce::String fileSha256 (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    // Without this check an unreadable file would give the hash of no bytes.
    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return {};

    return juce::SHA256 (stream).toHexString();
}

juce::String publicKey()
{
    return juce::String (TAVORLINE_UPDATE_PUBLIC_KEY).trim();
}

juce::String platformName()
{
    return "win";
}

} // namespace tl::update
