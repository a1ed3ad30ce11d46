/*
 * Implements the host side of one plug-in instance. The constructor fills the clap_host_t and each
 * host extension table with lambdas that recover the Host from host_data. Most of them only count
 * requests or record them in members that callers and the main loop read later. extension()
 * decides which tables a plug-in may find, from HostOptions and from whether a main thread was
 * set. runMainLoop() and serviceCallbacks() then serve the plug-in's callback requests, fds and
 * timers on the calling thread, which needs attach() first; without it the loop only sleeps.
 */
#include "tools/clap-host/Host.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>

namespace claphost
{
namespace
{
// The log extension is not among the installed CLAP headers; its ABI is one function.
constexpr const char* kExtLog = "clap.log";
// Log messages of this severity or higher are printed; lower ones are dropped.
constexpr int32_t kLogWarning = 2;

// These are shared by every Host in the process, since their setters are static; a
// default-constructed id means not set.
std::atomic<std::thread::id> mainThread {}, audioThread {};
std::atomic<bool> logEnabled { true };
} // namespace

void Host::setMainThread (std::thread::id id) noexcept { mainThread = id; }
void Host::setAudioThread (std::thread::id id) noexcept { audioThread = id; }
void Host::setLogEnabled (bool enabled) noexcept { logEnabled = enabled; }

Host::Host (HostOptions o, std::string label) : options (o), instanceLabel (std::move (label))
{
    clapHost.clap_version = CLAP_VERSION;
    clapHost.host_data = this;
    clapHost.name = "ZQR host";
    clapHost.vendor = "ZQR";
    clapHost.url = "";
    clapHost.version = "1.0";
    clapHost.get_extension = [] (const clap_host_t* h, const char* id) { return self (h).extension (id); };
    clapHost.request_restart = [] (const clap_host_t* h)
    {
        ++self (h).restartRequests;
        // The counter keeps how many requests came, while the flag is cleared by
        // takeRestartRequest, so several requests between two takes read as one.
        self (h).restartPending = true;
    };
    clapHost.request_process = [] (const clap_host_t*) {};
    clapHost.request_callback = [] (const clap_host_t* h)
    {
        ++self (h).callbackRequests;
        // serviceCallbacks clears this flag and runs on_main_thread once, however many requests
        // arrived.
        self (h).callbackPending = true;
    };
    installExtensions();
}

void Host::installExtensions()
{
    paramsExt.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags)
    {
        ++self (h).rescans;
        self (h).rescanFlags |= (int) flags;
    };
    paramsExt.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
    paramsExt.request_flush = [] (const clap_host_t* h) { ++self (h).flushRequests; };

    latencyExt.changed = [] (const clap_host_t* h)
    {
        ++self (h).latencyChanged;
        self (h).latencyPending = true;
    };

    guiExt.resize_hints_changed = [] (const clap_host_t*) {};
    guiExt.request_resize = [] (const clap_host_t* h, uint32_t w, uint32_t hh)
    {
        auto& s = self (h);
        {
            // Requests may come from any thread, so the list is guarded; onResize runs only after
            // the lock is released.
            const std::lock_guard<std::mutex> lock (s.resizeLock);
            s.resizeRequests.emplace_back (w, hh);
        }
        if (s.options.acceptResize && s.onResize)
            s.onResize (w, hh);
        return s.options.acceptResize;
    };
    guiExt.request_show = [] (const clap_host_t*) { return false; };
    guiExt.request_hide = [] (const clap_host_t*) { return false; };
    guiExt.closed = [] (const clap_host_t*, bool) {};

    stateExt.mark_dirty = [] (const clap_host_t* h) { ++self (h).markDirty; };

    timerExt.register_timer = [] (const clap_host_t* h, uint32_t period, clap_id* id)
    {
        auto& s = self (h);
        *id = s.nextTimerId++;
        s.timers[*id] = period;
        return true;
    };
    timerExt.unregister_timer = [] (const clap_host_t* h, clap_id id) { return self (h).timers.erase (id) == 1; };

    fdExt.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
    {
        // Registering an fd that is already registered returns false and keeps its old flags.
        return self (h).fds.emplace (fd, flags).second;
    };
    fdExt.modify_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
    {
        auto& s = self (h);
        if (s.fds.count (fd) == 0)
            return false;
        s.fds[fd] = flags;
        return true;
    };
    fdExt.unregister_fd = [] (const clap_host_t* h, int fd) { return self (h).fds.erase (fd) == 1; };

    portsExt.is_rescan_flag_supported = [] (const clap_host_t*, uint32_t) { return true; };
    portsExt.rescan = [] (const clap_host_t*, uint32_t) {};

    threadCheckExt.is_main_thread = [] (const clap_host_t*) { return std::this_thread::get_id() == mainThread.load(); };
    threadCheckExt.is_audio_thread = [] (const clap_host_t*) { return std::this_thread::get_id() == audioThread.load(); };

    trackInfoExt.get = [] (const clap_host_t* h, clap_track_info_t* info)
    {
        const auto& t = self (h).trackInfo;
        if (info == nullptr || ! t.answers)
            return false;
        *info = {};
        info->flags = t.flags;
        std::memcpy (info->name, t.nameBytes.data(), std::min (t.nameBytes.size(), sizeof (info->name)));
        info->color = t.colour;
        return true;
    };

    logExt.log = [] (const clap_host_t* h, int32_t severity, const char* msg)
    {
        if (severity >= kLogWarning && logEnabled.load() && msg != nullptr)
            std::fprintf (stderr, "%s: %s\n", self (h).instanceLabel.c_str(), msg);
    };
}

const void* Host::extension (const char* id) const
{
    // Ids are compared in turn. The GUI, timer and fd tables are offered only when their option is
    // on.
    if (id == nullptr) return nullptr;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0) return &paramsExt;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0) return &latencyExt;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0) return &stateExt;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0) return &portsExt;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0 && options.gui) return &guiExt;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && options.timers) return &timerExt;
    if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && options.fds) return &fdExt;
    // Thread checks only mean something once the host has said which threads are which.
    if (std::strcmp (id, CLAP_EXT_THREAD_CHECK) == 0 && mainThread.load() != std::thread::id()) return &threadCheckExt;
    if (std::strcmp (id, kExtLog) == 0) return &logExt;
    if (! options.trackInfoId.empty() && options.trackInfoId == id) return &trackInfoExt;
    return nullptr;
}

void Host::serviceCallbacks()
{
    // exchange clears the flag before the call, so a request made inside on_main_thread stays
    // pending for a later call.
    if (plugin != nullptr && callbackPending.exchange (false) && plugin->on_main_thread != nullptr)
        plugin->on_main_thread (plugin);
}

void Host::runMainLoop (int milliseconds)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds (milliseconds);
    // Next due time per timer id. A newly seen id starts at the clock's epoch, so it fires on its
    // first pass.
    std::map<clap_id, clock::time_point> due;

    while (clock::now() < end)
    {
        serviceCallbacks();

        if (plugin == nullptr)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            continue;
        }

        // The list is rebuilt every pass, so fds registered or removed since the last pass are
        // watched as they now stand. With no fds, poll still waits its 5 ms timeout, which paces
        // the loop.
        std::vector<pollfd> pfds;
        for (auto& [fd, flags] : fds)
            pfds.push_back ({ fd, (short) (POLLIN | POLLERR), 0 });

        ::poll (pfds.data(), (nfds_t) pfds.size(), 5);

        const auto* fdSupport = static_cast<const clap_plugin_posix_fd_support_t*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
        for (auto& p : pfds)
            if (p.revents != 0 && fdSupport != nullptr && fds.count (p.fd) != 0)
            {
                // The fd must still be registered, because an earlier on_fd in this pass may have
                // removed it. The call always reports CLAP_POSIX_FD_READ, whatever revents held.
                ++fdCallbacks;
                fdSupport->on_fd (plugin, p.fd, CLAP_POSIX_FD_READ);
            }

        const auto* timerSupport = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
        const auto now = clock::now();
        const auto current = timers; // the plug-in may (un)register inside on_timer
        for (auto& [id, period] : current)
        {
            auto& next = due[id];
            if (now >= next && timerSupport != nullptr)
            {
                // The next deadline counts from now, not from the old deadline, so a late pass
                // shifts the timer instead of firing twice to catch up.
                next = now + std::chrono::milliseconds (period);
                ++timerTicks;
                timerSupport->on_timer (plugin, id);
            }
        }
    }
}

std::vector<std::pair<uint32_t, uint32_t>> Host::resizeRequestsSnapshot()
{
    const std::lock_guard<std::mutex> lock (resizeLock);
    // Returns a copy taken under the lock, so the caller can read it while requests keep arriving.
    return resizeRequests;
}
} // namespace claphost
