#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace tl::platform
{

// One HTTPS GET, with no redirects of its own and the system's certificate checks always on,
// that another thread can stop at any moment: cancel makes every wait of connect and read
// return at once, whatever the phase (name lookup, connect, TLS handshake, waiting for the
// answer, transfer). Only the thread that made the request calls anything but cancel, and it
// deletes the request only once no other thread can reach it any more; deleting never waits.
class HttpGet
{
public:
    struct Limits
    {
        int connectTimeoutMs = 0;  // name lookup, connect and handshake
        int totalTimeoutMs = 0;    // the whole exchange, 0 for none
        // Gives up when fewer than lowSpeedBytesPerSecond arrive for lowSpeedSeconds in a row.
        int lowSpeedBytesPerSecond = 100;
        int lowSpeedSeconds = 0;   // 0: the connect time-out's whole seconds
    };

    HttpGet (const juce::String& url, const juce::String& headers, Limits limits);
    ~HttpGet();

    // Sends the request and waits for the answer's status and headers. False when there is
    // no answer (unreachable, refused certificate, a time-out, cancelled).
    bool connect();

    int getStatusCode() const;
    juce::StringPairArray getResponseHeaders() const;
    juce::int64 getTotalLength() const;  // -1 when the server gives none

    // Waits until some of the body has arrived and gives what has, at most maxBytes; 0 at the
    // end of the body, after a failure and once cancelled.
    int read (void* destination, int maxBytes);

    // The exchange broke off: a time-out, a network error, a body shorter than announced, or
    // a cancel.
    bool isError() const;

    // From any thread, any number of times.
    void cancel();

    struct Impl;

private:
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (HttpGet)
};

} // namespace tl::platform
