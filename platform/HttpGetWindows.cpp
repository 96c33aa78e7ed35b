#include "HttpGet.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include <windows.h>

namespace tl::platform
{
namespace
{
// Bytes held for the reader before the exchange thread waits for it to take them.
constexpr size_t maxPendingBytes = 1 << 20;
// WinINet's read waits until the whole piece has come: pieces start small, so that a slow
// server's bytes reach the reader as they come, and grow while they come fast.
constexpr int smallestPiece = 512;
constexpr int largestPiece = 65536;
} // namespace

// JUCE's WinINet stream does the exchange, on a thread of its own, while connect and read only
// wait for what it has done so far, for a cancel or for the time limit. A cancel closes the
// request's handles, which ends a blocked connect or read on Windows; Wine's WinINet ignores the
// closing while it connects, so there the exchange thread may run on for the system's own
// connect time-out. The time limits (the whole exchange's, the low speed's) are kept here, by
// the waits. Nothing waits for the exchange thread: it holds the request's state and a reference to this
// module until it ends, so neither goes while it runs, even when a host unloads the plug-in.
struct HttpGet::Impl
{
    struct Exchange
    {
        Exchange (const juce::String& url) : stream (juce::URL (url), false) {}

        juce::WebInputStream stream;
        std::mutex lock;
        std::condition_variable changed;
        bool cancelled = false;
        bool answered = false;  // connect ended; connected tells how
        bool connected = false;
        bool ended = false;     // the body ended; broken tells how
        bool broken = false;
        int status = 0;
        juce::StringPairArray headers;
        juce::int64 length = -1;
        std::string pending;

        void run()
        {
            const bool ok = stream.connect (nullptr) && stream.getStatusCode() != 0;

            {
                const std::lock_guard<std::mutex> held (lock);
                answered = true;
                connected = ok && ! cancelled;
                status = ok ? stream.getStatusCode() : 0;
                headers = stream.getResponseHeaders();
                length = stream.getTotalLength();
            }
            changed.notify_all();

            juce::HeapBlock<char> piece ((size_t) largestPiece);
            int pieceBytes = smallestPiece;

            while (ok)
            {
                {
                    std::unique_lock<std::mutex> held (lock);
                    changed.wait (held, [this] { return cancelled || pending.size() < maxPendingBytes; });

                    if (cancelled)
                        break;
                }

                const auto before = juce::Time::getMillisecondCounter();
                const auto count = stream.read (piece.get(), pieceBytes);
                const auto took = juce::Time::getMillisecondCounter() - before;

                if (took < 50)
                    pieceBytes = juce::jmin (largestPiece, pieceBytes * 2);
                else if (took > 500)
                    pieceBytes = juce::jmax (smallestPiece, pieceBytes / 2);

                const std::lock_guard<std::mutex> held (lock);

                if (count <= 0)
                {
                    broken = stream.isError();
                    break;
                }

                pending.append (piece.get(), (size_t) count);
                changed.notify_all();
            }

            {
                const std::lock_guard<std::mutex> held (lock);
                ended = true;
            }
            changed.notify_all();
        }
    };

    std::shared_ptr<Exchange> exchange;
    Limits limits;
    std::chrono::steady_clock::time_point deadline;
    bool started = false;
    bool timedOut = false;
    bool cancelledHere = false;

    struct Start
    {
        std::shared_ptr<Exchange> exchange;
        HMODULE module = nullptr;
    };

    static DWORD WINAPI threadMain (void* parameter)
    {
        auto* start = static_cast<Start*> (parameter);
        const auto module = start->module;
        start->exchange->run();
        delete start;  // may delete the exchange, the last holder gone
        FreeLibraryAndExitThread (module, 0);
    }

    bool startExchange()
    {
        auto* start = new Start { exchange, nullptr };

        // A reference to the module that holds this code, given back by the thread as it ends.
        if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                  reinterpret_cast<LPCWSTR> (&threadMain), &start->module))
        {
            delete start;
            return false;
        }

        const auto thread = CreateThread (nullptr, 0, &threadMain, start, 0, nullptr);

        if (thread == nullptr)
        {
            FreeLibrary (start->module);
            delete start;
            return false;
        }

        CloseHandle (thread);
        return true;
    }

    // The low-speed limit over the body, counted in windows of lowSpeedSeconds.
    std::chrono::steady_clock::time_point windowEnd;
    juce::int64 bytesInWindow = 0;

    void startSpeedWindow()
    {
        windowEnd = std::chrono::steady_clock::now() + std::chrono::seconds (juce::jmax (1, lowSpeedSeconds()));
        bytesInWindow = 0;
    }

    int lowSpeedSeconds() const
    {
        return limits.lowSpeedSeconds > 0 ? limits.lowSpeedSeconds : juce::jmax (1, limits.connectTimeoutMs / 1000);
    }

    // Waits until ready holds under the exchange's lock, or a cancel, or a time limit: the whole
    // exchange's, and in the body the low-speed limit.
    template <typename Ready>
    bool waitFor (std::unique_lock<std::mutex>& held, Ready ready, bool inBody)
    {
        auto done = [&] { return ready() || exchange->cancelled; };

        while (! done() && ! timedOut)
        {
            auto wake = std::chrono::steady_clock::time_point::max();

            if (limits.totalTimeoutMs > 0)
                wake = deadline;

            if (inBody)
                wake = juce::jmin (wake, windowEnd);

            if (wake == std::chrono::steady_clock::time_point::max())
                exchange->changed.wait (held, done);
            else if (! exchange->changed.wait_until (held, wake, done))
            {
                const auto now = std::chrono::steady_clock::now();

                if (limits.totalTimeoutMs > 0 && now >= deadline)
                    timedOut = true;
                else if (inBody && now >= windowEnd)
                {
                    if (bytesInWindow < (juce::int64) limits.lowSpeedBytesPerSecond * lowSpeedSeconds())
                        timedOut = true;
                    else
                        startSpeedWindow();
                }
            }
        }

        return ready() && ! exchange->cancelled && ! timedOut;
    }
};

HttpGet::HttpGet (const juce::String& url, const juce::String& headers, Limits limits)
    : impl (std::make_unique<Impl>())
{
    impl->exchange = std::make_shared<Impl::Exchange> (url);
    impl->limits = limits;
    impl->exchange->stream.withExtraHeaders (headers)
                          .withConnectionTimeout (limits.connectTimeoutMs)
                          .withNumRedirectsToFollow (0);
}

HttpGet::~HttpGet()
{
    // The exchange thread, if it still runs, sees the cancel and ends by itself.
    cancel();
}

bool HttpGet::connect()
{
    auto& d = *impl;
    d.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (juce::jmax (0, d.limits.totalTimeoutMs));

    {
        const std::lock_guard<std::mutex> held (d.exchange->lock);
        if (d.exchange->cancelled)
            return false;
    }

    if (! d.startExchange())
        return false;

    d.started = true;
    std::unique_lock<std::mutex> held (d.exchange->lock);
    const bool answered = d.waitFor (held, [&] { return d.exchange->answered; }, false) && d.exchange->connected;
    d.startSpeedWindow();
    return answered;
}

int HttpGet::getStatusCode() const
{
    const std::lock_guard<std::mutex> held (impl->exchange->lock);
    return impl->exchange->status;
}

juce::StringPairArray HttpGet::getResponseHeaders() const
{
    const std::lock_guard<std::mutex> held (impl->exchange->lock);
    return impl->exchange->headers;
}

juce::int64 HttpGet::getTotalLength() const
{
    const std::lock_guard<std::mutex> held (impl->exchange->lock);
    return impl->exchange->length;
}

int HttpGet::read (void* destination, int maxBytes)
{
    auto& d = *impl;

    if (! d.started || maxBytes <= 0)
        return 0;

    auto& e = *d.exchange;
    std::unique_lock<std::mutex> held (e.lock);

    if (! d.waitFor (held, [&] { return ! e.pending.empty() || e.ended; }, true) || e.pending.empty())
        return 0;

    const auto count = juce::jmin ((size_t) maxBytes, e.pending.size());
    d.bytesInWindow += (juce::int64) count;
    std::memcpy (destination, e.pending.data(), count);
    e.pending.erase (0, count);
    held.unlock();
    e.changed.notify_all();
    return (int) count;
}

bool HttpGet::isError() const
{
    const std::lock_guard<std::mutex> held (impl->exchange->lock);
    return impl->exchange->cancelled || impl->timedOut || impl->exchange->broken;
}

void HttpGet::cancel()
{
    auto& e = *impl->exchange;

    {
        const std::lock_guard<std::mutex> held (e.lock);
        e.cancelled = true;
    }

    e.changed.notify_all();
    e.stream.cancel();
}

} // namespace tl::platform
