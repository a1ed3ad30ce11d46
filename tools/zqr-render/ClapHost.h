#pragma once

#include <clap/host.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace zqrrender
{
// The host side that one plug-in instance talks to: the clap_host_t it receives, the host
// extensions it may query, and the requests it raises (restart, callback, latency change).
// Requests may arrive from any thread, so they are atomic flags the main thread services.
class ClapHost
{
public:
    explicit ClapHost (juce::String instanceLabel);

    const clap_host_t* getHost() const noexcept { return &host; }
    const juce::String& getLabel() const noexcept { return label; }

    // Takes (and clears) a pending request.
    bool takeCallbackRequest() noexcept { return callbackRequested.exchange (false); }
    bool takeRestartRequest() noexcept { return restartRequested.exchange (false); }
    bool takeLatencyChanged() noexcept { return latencyChanged.exchange (false); }

    // Which thread is the host's main thread and which runs audio, for the thread-check extension.
    static void setMainThread (std::thread::id id) noexcept;
    static void setAudioThread (std::thread::id id) noexcept;

    // Plug-in log messages of warning level or above go to stderr unless silenced.
    static void setLogEnabled (bool enabled) noexcept;

private:
    static const void* getExtension (const clap_host_t*, const char* id);
    static void requestRestart (const clap_host_t*);
    static void requestProcess (const clap_host_t*);
    static void requestCallback (const clap_host_t*);

    static ClapHost& from (const clap_host_t* h) { return *static_cast<ClapHost*> (h->host_data); }

    friend struct HostExtensions;

    clap_host_t host {};
    juce::String label;
    std::atomic<bool> callbackRequested { false }, restartRequested { false }, latencyChanged { false };
};
} // namespace zqrrender
