#include "HttpGet.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include <curl/curl.h>
#include <dlfcn.h>

namespace tl::platform
{
namespace
{
// Bytes held for the reader before the transfer pauses until it has taken them.
constexpr size_t maxPendingBytes = 1 << 20;

// libcurl looks names up on a thread of its own, and waiting for it would make a stop wait for
// the system's resolver (seconds, against a silent name server). Requests let it run on instead
// (CURLOPT_QUICK_EXIT): the thread then ends by itself and frees only its own data. It runs
// libcurl's code alone, so libcurl is kept loaded for the rest of the process, also when a host
// unloads this module: RTLD_NODELETE on the copy that is already loaded.
void prepareLibcurl()
{
    static std::once_flag once;
    std::call_once (once, []
    {
        curl_global_init (CURL_GLOBAL_DEFAULT);

        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (&curl_easy_init), &info) != 0 && info.dli_fname != nullptr)
            dlopen (info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    });
}
} // namespace

struct HttpGet::Impl
{
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    bool added = false;

    std::atomic<bool> cancelled { false };
    bool aborted = false;     // cancelled, or libcurl's own calls failed
    bool done = false;        // libcurl finished the transfer, with result
    CURLcode result = CURLE_OK;

    bool headersDone = false;
    int status = 0;
    juce::StringPairArray responseHeaders;
    juce::int64 length = -1;

    std::string pending;      // body bytes not yet read, from readPosition on
    size_t readPosition = 0;
    bool paused = false;

    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Impl*> (user);
        const auto bytes = size * count;
        const auto line = juce::String::fromUTF8 (data, (int) bytes).trimEnd();

        if (line.startsWith ("HTTP/"))
        {
            // A new answer (after an informational one): its headers only.
            self.responseHeaders.clear();
        }
        else if (line.isEmpty())
        {
            long code = 0;
            curl_easy_getinfo (self.easy, CURLINFO_RESPONSE_CODE, &code);

            if (code >= 200)
            {
                self.status = (int) code;
                curl_off_t contentLength = -1;
                curl_easy_getinfo (self.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &contentLength);
                self.length = contentLength >= 0 ? (juce::int64) contentLength : -1;
                self.headersDone = true;
            }
        }
        else if (line.containsChar (':'))
        {
            const auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
            const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();
            const auto previous = self.responseHeaders[key];
            self.responseHeaders.set (key, previous.isEmpty() ? value : previous + "," + value);
        }

        return bytes;
    }

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& self = *static_cast<Impl*> (user);

        if (self.pending.size() - self.readPosition >= maxPendingBytes)
        {
            self.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }

        self.pending.append (data, size * count);
        return size * count;
    }

    bool hasBody() const { return readPosition < pending.size(); }

    // Drives the transfer on this thread until ready holds, the transfer ends or a cancel
    // comes. The wait wakes for the socket, for libcurl's own timers and for cancel.
    template <typename Ready>
    bool driveUntil (Ready ready)
    {
        for (;;)
        {
            if (ready())
                return true;

            if (aborted || done)
                return false;

            if (cancelled)
            {
                aborted = true;
                return false;
            }

            int running = 0;

            if (curl_multi_perform (multi, &running) != CURLM_OK)
            {
                aborted = true;
                return false;
            }

            int left = 0;
            while (auto* message = curl_multi_info_read (multi, &left))
            {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                {
                    done = true;
                    result = message->data.result;
                }
            }

            if (ready() || done)
                continue;

            if (! cancelled && curl_multi_poll (multi, nullptr, 0, 1000, nullptr) != CURLM_OK)
                aborted = true;
        }
    }
};

HttpGet::HttpGet (const juce::String& url, const juce::String& headers, Limits limits)
    : impl (std::make_unique<Impl>())
{
    prepareLibcurl();

    auto& d = *impl;
    d.multi = curl_multi_init();
    d.easy = curl_easy_init();

    if (d.multi == nullptr || d.easy == nullptr)
    {
        d.aborted = true;
        return;
    }

    for (auto& line : juce::StringArray::fromLines (headers))
        if (line.trim().isNotEmpty())
            d.headerList = curl_slist_append (d.headerList, line.trim().toRawUTF8());

    const auto lowSpeedSeconds = limits.lowSpeedSeconds > 0 ? limits.lowSpeedSeconds
                                                             : juce::jmax (1, limits.connectTimeoutMs / 1000);

    auto* e = d.easy;
    const bool ok = curl_easy_setopt (e, CURLOPT_URL, url.toRawUTF8()) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_QUICK_EXIT, 1L) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_HTTPHEADER, d.headerList) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_HEADERFUNCTION, &Impl::onHeader) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_HEADERDATA, &d) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_WRITEFUNCTION, &Impl::onBody) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_WRITEDATA, &d) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (0, limits.connectTimeoutMs)) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_TIMEOUT_MS, (long) juce::jmax (0, limits.totalTimeoutMs)) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_LOW_SPEED_LIMIT, (long) limits.lowSpeedBytesPerSecond) == CURLE_OK
                 && curl_easy_setopt (e, CURLOPT_LOW_SPEED_TIME, (long) lowSpeedSeconds) == CURLE_OK;

    if (! ok || curl_multi_add_handle (d.multi, d.easy) != CURLM_OK)
        d.aborted = true;
    else
        d.added = true;
}

HttpGet::~HttpGet()
{
    auto& d = *impl;

    // None of these waits: a name lookup still running is left to end by itself.
    if (d.added)
        curl_multi_remove_handle (d.multi, d.easy);

    if (d.easy != nullptr)
        curl_easy_cleanup (d.easy);

    if (d.multi != nullptr)
        curl_multi_cleanup (d.multi);

    curl_slist_free_all (d.headerList);
}

bool HttpGet::connect()
{
    auto& d = *impl;
    d.driveUntil ([&] { return d.headersDone; });
    return d.headersDone && ! d.aborted;
}

int HttpGet::getStatusCode() const
{
    return impl->status;
}

juce::StringPairArray HttpGet::getResponseHeaders() const
{
    return impl->responseHeaders;
}

juce::int64 HttpGet::getTotalLength() const
{
    return impl->length;
}

int HttpGet::read (void* destination, int maxBytes)
{
    auto& d = *impl;

    if (maxBytes <= 0 || ! d.headersDone)
        return 0;

    if (! d.hasBody())
    {
        d.pending.clear();
        d.readPosition = 0;

        if (d.paused)
        {
            d.paused = false;
            curl_easy_pause (d.easy, CURLPAUSE_CONT);
        }

        if (! d.driveUntil ([&] { return d.hasBody(); }))
            return 0;
    }

    if (d.aborted)
        return 0;

    const auto count = juce::jmin ((size_t) maxBytes, d.pending.size() - d.readPosition);
    std::memcpy (destination, d.pending.data() + d.readPosition, count);
    d.readPosition += count;
    return (int) count;
}

bool HttpGet::isError() const
{
    return impl->aborted || (impl->done && impl->result != CURLE_OK);
}

void HttpGet::cancel()
{
    impl->cancelled = true;

    if (impl->multi != nullptr)
        curl_multi_wakeup (impl->multi);
}

} // namespace tl::platform
