#pragma once

#include "FeedSignature.h"
#include "GuardedJson.h"
#include "Versions.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace tl::update
{

// One release read from a signed update feed.
struct Release
{
    juce::String version;     // normalised; passes isValidVersionText
    juce::String released;    // release date text as given, trimmed
    juce::String notesUrl;    // empty unless it passes isSecureUrl
    juce::String url;         // download address; always passes isSecureUrl in a parsed release
    juce::String sha256;      // 64 lower-case hexadecimal digits, or empty
    juce::int64 size = 0;     // installer size in bytes; 0 when not given
    juce::StringArray notes;  // release note lines, none empty or only white space
    bool critical = false;    // the user can't skip a critical release
};

// The release for platformKey from a feed text, or nothing when the feed is malformed, nested
// too deeply, unsigned, wrongly signed for keyText, or lacks a valid version or a secure address.
std::optional<Release> parseReleaseFeed (const juce::String& feedText,
                                         const juce::String& platformKey,
                                         const juce::String& keyText);

// The release for platformKey from the release text of a feed whose signature has been checked
// already; nothing when it is malformed or lacks a valid version or a secure address.
std::optional<Release> parseReleaseText (const juce::String& releaseText, const juce::String& platformKey);

// Exactly 64 lower-case hexadecimal digits.
bool isSha256Hex (const juce::String& text);

// An https address of at least 9 characters that is also safe to hand to a browser or a
// process: no white space, quotes, backticks, "$", backslashes, "<", ">" or control characters.
bool isSecureUrl (const juce::String& text);

// The SHA-256 of a readable file as 64 lower-case hexadecimal digits; empty for a folder, a
// missing file or one that can't be opened.
juce::String fileSha256 (const juce::File& file);

// The maker's key, built in ("exponent,modulus" in hexadecimal, trimmed). Empty in a build
// without one, which refuses every feed.
juce::String publicKey();

// The key of this program's entry under "downloads": "win".
juce::String platformName();

} // namespace tl::update
