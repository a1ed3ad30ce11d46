#pragma once

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include "plugin/clap/ClapExtensions.h" // fd support, track-info: not among the installed CLAP headers
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace claphost
{
// Which host services a plug-in may find.
struct HostOptions
{
    bool timers = true;
    bool fds = true;
    bool acceptResize = true;
    bool gui = true;
    // The id under which the track-info extension is offered; empty offers none.
    std::string trackInfoId;
};

// What the host says about the track: the name is copied as raw bytes (at most the field's
// size, terminated only when shorter), so tests can hand over anything a host might.
struct TrackInfo
{
    bool answers = true;      // false: get() declines
    uint64_t flags = 0;
    std::string nameBytes;
    clap_color_t colour {};
};

// The host side of one plug-in instance: the clap_host_t it receives, the host extensions it
// may query, the requests it raises (counted; they may arrive from any thread) and, on the
// main thread, its timers, file descriptors and callbacks.
class Host
{
public:
    explicit Host (HostOptions options = {}, std::string label = {});
    Host (const Host&) = delete;
    Host& operator= (const Host&) = delete;

    const clap_host_t* host() const noexcept { return &clapHost; }
    const std::string& label() const noexcept { return instanceLabel; }
    void attach (const clap_plugin_t* p) noexcept { plugin = p; }

    // Runs the main thread's services for a while: fds reported readable, due timers,
    // requested callbacks.
    void runMainLoop (int milliseconds);
    // Runs a requested on_main_thread callback only.
    void serviceCallbacks();

    // Takes (and clears) the requests a one-shot host answers between blocks.
    bool takeRestartRequest() noexcept { return restartPending.exchange (false); }
    bool takeLatencyChanged() noexcept { return latencyPending.exchange (false); }

    std::vector<std::pair<uint32_t, uint32_t>> resizeRequestsSnapshot();

    // Which threads are the host's main and audio threads, for the thread-check extension.
    static void setMainThread (std::thread::id id) noexcept;
    static void setAudioThread (std::thread::id id) noexcept;
    // Plug-in log messages of warning level or above go to stderr unless silenced.
    static void setLogEnabled (bool enabled) noexcept;

    HostOptions options;
    TrackInfo trackInfo;     // main thread; tell the plug-in with PluginInstance::trackInfoChanged
    std::atomic<int> restartRequests { 0 }, callbackRequests { 0 }, flushRequests { 0 },
                     latencyChanged { 0 }, rescans { 0 }, rescanFlags { 0 }, markDirty { 0 };
    std::map<clap_id, uint32_t> timers; // id -> period, main thread
    std::map<int, uint32_t> fds;        // fd -> flags, main thread
    int timerTicks = 0, fdCallbacks = 0;

    // Called on an accepted resize request (the host resizes its window).
    std::function<void (uint32_t, uint32_t)> onResize;

private:
    static Host& self (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }
    const void* extension (const char* id) const;
    void installExtensions();

    clap_host_t clapHost {};
    std::string instanceLabel;
    const clap_plugin_t* plugin = nullptr;
    clap_id nextTimerId = 1;
    std::atomic<bool> callbackPending { false }, restartPending { false }, latencyPending { false };
    std::mutex resizeLock;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

    clap_host_params_t paramsExt {};
    clap_host_latency_t latencyExt {};
    clap_host_gui_t guiExt {};
    clap_host_state_t stateExt {};
    clap_host_timer_support_t timerExt {};
    clap_host_posix_fd_support_t fdExt {};
    clap_host_audio_ports_t portsExt {};
    clap_host_thread_check_t threadCheckExt {};
    clap_host_track_info_t trackInfoExt {};
    struct LogExtension { void (CLAP_ABI* log) (const clap_host_t*, int32_t severity, const char* msg); } logExt {};
};
} // namespace claphost
