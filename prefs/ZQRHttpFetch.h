#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

namespace zqrupdate
{
/** One HTTP(S) GET of a small text resource that another thread can abort at any moment,
    including while it waits for a connection or for a server that never answers.

    JUCE 7's curl-backed WebInputStream only notices a cancel after its internal select()
    times out (up to about a second), so this drives libcurl's multi interface directly
    and wakes its poll on cancel. Certificates are verified; only http and https are
    spoken; redirects may only lead to https. */
class ZQRHttpFetch
{
public:
    struct Result
    {
        bool ok = false;     // the server answered with a success status and the whole body arrived
        int statusCode = 0;  // HTTP status, 0 when there was no answer
        juce::String body;
    };

    ZQRHttpFetch() = default;
    ~ZQRHttpFetch();

    /** Blocking GET. connectTimeoutMs bounds connecting, and a transfer that stalls for as
        long is abandoned too. Call at most once per object. */
    Result get (const juce::String& url, int connectTimeoutMs);

    /** Any thread: makes a running or later get() return promptly without success. */
    void cancel();

    /** Bodies above this size are refused: a version file is a few lines. */
    static constexpr size_t kMaxBodyBytes = 64 * 1024;

private:
    std::atomic<bool> cancelled { false };
    std::mutex multiLock;   // guards multi against cancel() racing the clean-up
    void* multi = nullptr;  // CURLM*, alive only during get()

    JUCE_DECLARE_NON_COPYABLE (ZQRHttpFetch)
};
} // namespace zqrupdate
