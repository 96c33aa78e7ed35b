// What the update service reads from outside besides the feed's JSON: the fetched body as bytes,
// the per-user settings file, and the Location header of a redirect.

#include "FuzzSupport.h"

#include "update/ReleaseFeed.h"
#include "update/SecureRequest.h"
#include "update/UpdateSettings.h"
#include "update/Utf8Text.h"

using namespace tl;
using namespace tl::fuzz;
using namespace tl::update;

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // As the check thread takes a body: cut at the feed limit, then at a whole character.
    const auto limited = std::min (size, (size_t) 65536);
    const auto whole = wholeCharacterLength (data, limited);
    require (whole <= limited && limited - whole <= 3, "a cut drops at most one partial character");

    const auto text = decodeUtf8 (data, whole);

    if (! text.has_value())
        return 0;

    const auto values = settingsFromText (*text);
    for (auto& key : values.getAllKeys())
        require (key.isNotEmpty(), "settings keys are never empty");

    // A redirect is followed only when its target passes isSecureUrl.
    const auto next = resolveRedirect ("https://example.com/dl/file.exe?x=1", *text);
    if (isSecureUrl (next))
        require (next.startsWithIgnoreCase ("https://"), "a followed redirect stays on https");

    parseReleaseFeed (*text, "win", {});
    return 0;
}
