#include "HttpGet.h"

#include <atomic>

namespace tl::platform
{

// JUCE's WinINet stream: cancel closes the request's handles, which ends a blocked connect or
// read on Windows. Wine's WinINet ignores the closing while it connects; there a stop waits for
// WinINet's own time-outs, which the connect time-out sets. The whole exchange's time limit is
// checked between reads.
struct HttpGet::Impl
{
    juce::WebInputStream stream;
    Limits limits;
    juce::uint32 started = 0;
    std::atomic<bool> cancelled { false };
    bool timedOut = false;

    Impl (const juce::String& url, Limits l) : stream (juce::URL (url), false), limits (l) {}

    bool pastDeadline()
    {
        if (limits.totalTimeoutMs > 0 && juce::Time::getMillisecondCounter() - started > (juce::uint32) limits.totalTimeoutMs)
            timedOut = true;

        return timedOut;
    }
};

HttpGet::HttpGet (const juce::String& url, const juce::String& headers, Limits limits)
    : impl (std::make_unique<Impl> (url, limits))
{
    impl->stream.withExtraHeaders (headers)
                .withConnectionTimeout (limits.connectTimeoutMs)
                .withNumRedirectsToFollow (0);
}

HttpGet::~HttpGet() = default;

bool HttpGet::connect()
{
    impl->started = juce::Time::getMillisecondCounter();

    if (impl->cancelled)
        return false;

    // WinINet reports a refused connection as connected with no status: every real answer has one.
    return impl->stream.connect (nullptr) && impl->stream.getStatusCode() != 0 && ! impl->cancelled
           && ! impl->pastDeadline();
}

int HttpGet::getStatusCode() const
{
    return impl->stream.getStatusCode();
}

juce::StringPairArray HttpGet::getResponseHeaders() const
{
    return impl->stream.getResponseHeaders();
}

juce::int64 HttpGet::getTotalLength() const
{
    return impl->stream.getTotalLength();
}

int HttpGet::read (void* destination, int maxBytes)
{
    if (impl->cancelled || impl->pastDeadline())
        return 0;

    return impl->stream.read (destination, maxBytes);
}

bool HttpGet::isError() const
{
    return impl->cancelled || impl->timedOut || impl->stream.isError();
}

void HttpGet::cancel()
{
    impl->cancelled = true;
    impl->stream.cancel();
}

} // namespace tl::platform
