// The update feed as it comes from the network: the signed envelope, and the release text that a
// valid signature lets through.

#include "FuzzSupport.h"

#include <limits>

#include "update/ReleaseFeed.h"

using namespace tl;
using namespace tl::fuzz;
using namespace tl::update;

namespace
{
// The key the seed program signed its feeds with, made for this run; without it every feed is
// refused and only the envelope and signature checks run.
juce::String seedKey()
{
    const char* path = std::getenv ("TAVORLINE_FUZZ_FEED_KEY");
    return path != nullptr ? juce::File (juce::String::fromUTF8 (path)).loadFileAsString().trim() : juce::String();
}

void requireUsable (const Release& release)
{
    require (isValidVersionText (release.version), "a release has a valid version");
    require (isSecureUrl (release.url), "a release has a secure download address");
    require (release.notesUrl.isEmpty() || isSecureUrl (release.notesUrl), "a notes address is secure or empty");
    require (release.sha256.isEmpty() || isSha256Hex (release.sha256), "a hash is 64 hexadecimal digits or empty");
    require (release.size >= 0, "a size is never negative");
    for (auto& line : release.notes)
        require (line.trim().isNotEmpty(), "note lines are never empty");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    static const auto keyText = seedKey();

    // As a download or a file becomes text.
    const auto text = juce::String::createStringFromData (data, (int) size);

    if (const auto release = parseReleaseFeed (text, "win", keyText))
        requireUsable (*release);
    if (const auto release = parseReleaseText (text, "win"))
        requireUsable (*release);
    return 0;
}
