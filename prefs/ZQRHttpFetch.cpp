/*
 * Performs one blocking HTTP(S) GET through libcurl's multi interface, so that cancel() on another
 * thread can interrupt it. get() sets up an easy handle and a multi handle, publishes the multi
 * handle under multiLock, and loops through perform, info-read and poll until the transfer
 * finishes, is cancelled or fails. Before cleanup it withdraws the handle under the same lock. The
 * body is collected by appendBody into a local buffer capped at kMaxBodyBytes.
 */
#include "prefs/ZQRHttpFetch.h"
#include "prefs/ZQRSafeXml.h"
#include "prefs/ZQRVersionFile.h"

#include <curl/curl.h>

#include <string>

namespace zqrupdate
{
namespace
{
struct Body
{
    std::string bytes;
    bool tooLarge = false;
};

size_t appendBody (char* data, size_t size, size_t count, void* userData)
{
    auto& body = *static_cast<Body*> (userData);
    const auto length = size * count;

    // With 60 KiB already held, an 8 KiB chunk would pass the 64 KiB cap, so the whole transfer is
    // refused instead of being truncated.
    if (body.bytes.size() + length > ZQRHttpFetch::kMaxBodyBytes)
    {
        body.tooLarge = true;
        return 0;   // makes curl abort the transfer
    }

    body.bytes.append (data, length);
    return length;
}
} // namespace

ZQRHttpFetch::~ZQRHttpFetch()
{
    jassert (multi == nullptr);
}

void ZQRHttpFetch::cancel()
{
    cancelled = true;

    const std::lock_guard<std::mutex> lock (multiLock);
    if (multi != nullptr)
        curl_multi_wakeup (static_cast<CURLM*> (multi));
}

ZQRHttpFetch::Result ZQRHttpFetch::get (const juce::String& url, int connectTimeoutMs)
{
    Result result;
    Body body;

    CURL* easy = curl_easy_init();
    CURLM* m = curl_multi_init();

    // If either handle fails to initialise, the Result stays at ok false and status 0.
    if (easy == nullptr || m == nullptr)
    {
        if (easy != nullptr) curl_easy_cleanup (easy);
        if (m != nullptr) curl_multi_cleanup (m);
        return result;
    }

    const auto timeoutMs = (long) juce::jmax (1, connectTimeoutMs);
    // This rounds up to whole seconds with a floor of 1: 2500 ms gives 3 s, and 1 ms gives 1 s.
    const auto stallSeconds = juce::jmax (1L, (timeoutMs + 999) / 1000);
    const juce::String userAgent = juce::String ("ZQR/") + kBuildVersion + " (linux)";

    curl_easy_setopt (easy, CURLOPT_URL, url.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt (easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt (easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt (easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt (easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt (easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt (easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt (easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt (easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt (easy, CURLOPT_LOW_SPEED_TIME, stallSeconds);
    // This refuses the transfer early when the server declares a length; appendBody enforces the
    // cap when no length is declared.
    curl_easy_setopt (easy, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) kMaxBodyBytes);
    curl_easy_setopt (easy, CURLOPT_USERAGENT, userAgent.toRawUTF8());
    curl_easy_setopt (easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt (easy, CURLOPT_WRITEDATA, &body);
    curl_multi_add_handle (m, easy);

    {
        const std::lock_guard<std::mutex> lock (multiLock);
        // A cancel() that arrives before this point has already set cancelled, and the loop's
        // condition sees it before the first perform.
        multi = m;
    }

    // This starting value means that a loop ending without a DONE message counts as a failed
    // transfer.
    CURLcode transferResult = CURLE_ABORTED_BY_CALLBACK;
    bool done = false;

    while (! done && ! cancelled)
    {
        int running = 0;
        if (curl_multi_perform (m, &running) != CURLM_OK)
            break;

        int queued = 0;
        while (auto* message = curl_multi_info_read (m, &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
            {
                transferResult = message->data.result;
                done = true;
            }
        }

        // A transfer that is no longer running but produced no DONE message also ends the loop;
        // done then stays false.
        if (done || running == 0)
            break;

        // A cancel() wakes this at once; the timeout only paces curl's own timers.
        if (curl_multi_poll (m, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }

    {
        // The handle is cleared under the lock before curl_multi_cleanup, so cancel() can never
        // wake a freed handle.
        const std::lock_guard<std::mutex> lock (multiLock);
        multi = nullptr;
    }

    long status = 0;
    // The status stays 0 when no response arrived.
    curl_easy_getinfo (easy, CURLINFO_RESPONSE_CODE, &status);
    curl_multi_remove_handle (m, easy);
    curl_easy_cleanup (easy);
    curl_multi_cleanup (m);

    result.statusCode = (int) status;
    result.ok = done && ! cancelled && transferResult == CURLE_OK && ! body.tooLarge
                && status >= 200 && status < 300;

    // Text that is not valid UTF-8 is no version file, and JUCE's string functions read
    // past the end of malformed sequences.
    if (result.ok && isStrictUtf8 (body.bytes.data(), body.bytes.size()))
        result.body = juce::String::fromUTF8 (body.bytes.data(), (int) body.bytes.size());

    return result;
}
} // namespace zqrupdate
