#include "SecureRequest.h"

#include "ReleaseFeed.h"

namespace tl::update
{
namespace
{
bool isRedirect (int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool hasScheme (const juce::String& text)
{
    const auto colon = text.indexOfChar (':');

    // "login?next=a:b" has a colon too, but "?" can't be part of a scheme, so it counts as
    // relative.
    if (colon <= 0 || ! juce::CharacterFunctions::isLetter (text[0]))
        return false;

    for (int i = 1; i < colon; ++i)
        if (! (juce::CharacterFunctions::isLetterOrDigit (text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
            return false;

    return true;
}
} // namespace

juce::String resolveRedirect (const juce::String& from, const juce::String& location)
{
    const auto target = location.trim();

    if (target.isEmpty() || hasScheme (target))
        return target;

    const auto schemeEnd = from.indexOf ("://");

    if (schemeEnd < 0)
        return {};

    // For an https address schemeEnd is 5, so "https:" is kept and target brings its own slashes.
    if (target.startsWith ("//"))
        return from.substring (0, schemeEnd + 1) + target;

    const auto pathStart = from.indexOfChar (schemeEnd + 3, '/');
    const auto origin = pathStart < 0 ? from : from.substring (0, pathStart);

    if (target.startsWithChar ('/'))
        return origin + target;

    // Relative to the folder of the path, without its query or fragment.
    auto path = pathStart < 0 ? juce::String ("/") : from.substring (pathStart);
    // Cut first, as a slash in the query would be taken for a folder: "/a/b?x=/c" with target "d"
    // gives "/a/d".
    path = path.upToFirstOccurrenceOf ("?", false, false).upToFirstOccurrenceOf ("#", false, false);
    return origin + path.upToLastOccurrenceOf ("/", true, false) + target;
}

RequestOutcome openSecureGet (const juce::String& address, const juce::String& headers,
                              platform::HttpGet::Limits limits, juce::Thread& thread,
                              const std::function<void (platform::HttpGet*)>& publish,
                              std::unique_ptr<platform::HttpGet>& stream)
{
    auto current = address;
    const auto started = juce::Time::getMillisecondCounter();

    auto drop = [&]
    {
        publish (nullptr);
        stream.reset();
    };

    for (int hop = 0;; ++hop)
    {
        auto hopLimits = limits;

        if (limits.totalTimeoutMs > 0)
        {
            hopLimits.totalTimeoutMs = limits.totalTimeoutMs - (int) (juce::Time::getMillisecondCounter() - started);

            if (hopLimits.totalTimeoutMs <= 0)
                return RequestOutcome::unreachable;
        }

        stream = std::make_unique<platform::HttpGet> (current, headers, hopLimits);
        publish (stream.get());

        // After publishing: either this sees the stop or the stopping thread sees the stream.
        if (thread.threadShouldExit())
        {
            drop();
            return RequestOutcome::stopped;
        }

        const bool connected = stream->connect();

        if (thread.threadShouldExit())
        {
            drop();
            return RequestOutcome::stopped;
        }

        // Every real answer has a status.
        if (! connected || stream->getStatusCode() == 0)
        {
            drop();
            return RequestOutcome::unreachable;
        }

        if (! isRedirect (stream->getStatusCode()))
            return RequestOutcome::connected;

        const auto next = resolveRedirect (current, stream->getResponseHeaders()["Location"]);
        drop();

        if (hop >= maxRedirects || ! isSecureUrl (next))
            return RequestOutcome::unreachable;

        current = next;
    }
}

} // namespace tl::update
