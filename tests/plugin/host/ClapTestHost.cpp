/*
 * Loads a CLAP shared library, creates one plug-in instance per TestHost, and drives that instance
 * as a host would. ClapLibrary opens the library and finds its factory. TestHost fills one
 * clap_host_t and the host extension tables with captureless lambdas that record every request in
 * counters and maps. PluginInstance creates the plug-in through the factory and attaches it to the
 * host, so that runMainLoop and serviceCallbacks can call back into it. It then wraps params,
 * lifecycle, process, state and latency. Tests read the host's counters afterwards to see what the
 * plug-in asked for.
 */
#include "tests/plugin/host/ClapTestHost.h"

#include "tests/plugin/host/ClapTestStreams.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <poll.h>
#include <thread>

namespace zqrtest
{

//==============================================================================
ClapLibrary::ClapLibrary (const std::string& path)
{
    // NODELETE: the plug-ins keep process-wide objects for the life of the process by design;
    // unmapping them on dlclose would make those objects look leaked to the leak checker.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    // The dlerror text is kept so a test can report why loading failed; handle stays null, so the
    // destructor skips dlclose.
    if (handle == nullptr)
    {
        error = dlerror();
        return;
    }

    entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    // init must succeed before get_factory may be called; entry is reset on failure so the
    // destructor does not call deinit on an entry that was never initialised.
    if (entry == nullptr || ! entry->init (path.c_str()))
    {
        error = "no clap_entry or init failed";
        entry = nullptr;
        return;
    }

    // A null factory leaves ok() false, which makes every PluginInstance built from this library
    // stay empty.
    factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    if (factory == nullptr)
        error = "no plug-in factory";
}

// deinit runs before dlclose because the entry's code lives inside the mapped library.
ClapLibrary::~ClapLibrary()
{
    if (entry != nullptr)
        entry->deinit();
    if (handle != nullptr)
        dlclose (handle);
}

//==============================================================================
TestHost::TestHost (HostOptions o) : options (o)
{
    clapHost.clap_version = CLAP_VERSION;
    // host_data carries this object, so self(h) can recover the TestHost inside the captureless
    // lambdas, which must convert to plain C function pointers.
    clapHost.host_data = this;
    clapHost.name = "ZQR test host";
    clapHost.vendor = "Corvanth";
    clapHost.url = "";
    clapHost.version = "1.0";
    clapHost.get_extension = [] (const clap_host_t* h, const char* id) { return self (h).extension (id); };
    clapHost.request_restart = [] (const clap_host_t* h) { ++self (h).restartRequests; };
    clapHost.request_process = [] (const clap_host_t*) {};
    clapHost.request_callback = [] (const clap_host_t* h)
    {
        ++self (h).callbackRequests;
        self (h).callbackPending = true;
    };

    paramsExt.rescan = [] (const clap_host_t* h, clap_param_rescan_flags flags)
    {
        ++self (h).rescans;
        // Flags from every rescan are OR-ed together, so a test sees the union of all kinds
        // requested, not only the last one.
        self (h).rescanFlags |= (int) flags;
    };
    paramsExt.clear = [] (const clap_host_t*, clap_id, clap_param_clear_flags) {};
    paramsExt.request_flush = [] (const clap_host_t* h) { ++self (h).flushRequests; };

    latencyExt.changed = [] (const clap_host_t* h) { ++self (h).latencyChanged; };

    guiExt.resize_hints_changed = [] (const clap_host_t*) {};
    guiExt.request_resize = [] (const clap_host_t* h, uint32_t w, uint32_t hh)
    {
        auto& s = self (h);
        {
            const std::lock_guard<std::mutex> lock (s.resizeLock);
            // Every request is recorded under resizeLock, accepted or not, and
            // resizeRequestsSnapshot copies the list under the same lock.
            s.resizeRequests.emplace_back (w, hh);
        }
        if (s.options.acceptResize && s.onResize)
            s.onResize (w, hh);
        // The answer follows acceptResize, and onResize runs only for an accepted request, so a
        // refusing host never resizes its window.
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
        // emplace fails on an fd that is already registered, so registering the same fd twice
        // returns false.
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
}

const void* TestHost::extension (const char* id) const
{
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0) return &paramsExt;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0) return &latencyExt;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0) return &guiExt;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0) return &stateExt;
    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0) return &portsExt;
    // Timer and fd support are offered only when the options enable them, so a test can run the
    // plug-in against a host that lacks either one.
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0 && options.timers) return &timerExt;
    if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && options.fds) return &fdExt;
    return nullptr;
}

void TestHost::serviceCallbacks()
{
    // exchange clears the flag before the call, so several requests collapse into one
    // on_main_thread. A request made inside that call stays pending for the next service.
    if (plugin != nullptr && callbackPending.exchange (false))
        plugin->on_main_thread (plugin);
}

// Each pass takes about 5 ms, because poll waits up to 5 ms even with no fds. Due times live only
// for this call and start at the clock's epoch, so every timer fires on the first pass and then
// once per period. For example, a 16 ms timer fires on the passes at or after 16 ms, 32 ms and so
// on, checked at roughly 5 ms steps.
void TestHost::runMainLoop (int milliseconds)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds (milliseconds);
    std::map<clap_id, clock::time_point> due;

    while (clock::now() < end)
    {
        serviceCallbacks();

        if (plugin == nullptr)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
            continue;
        }

        // The poll list is rebuilt each pass because the plug-in can register or unregister fds
        // between passes.
        std::vector<pollfd> pfds;
        for (auto& [fd, flags] : fds)
            pfds.push_back ({ fd, (short) (POLLIN | POLLERR), 0 });

        ::poll (pfds.data(), (nfds_t) pfds.size(), 5);

        const auto* fdSupport = static_cast<const clap_plugin_posix_fd_support_t*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));
        for (auto& p : pfds)
            if (p.revents != 0 && fdSupport != nullptr && fds.count (p.fd) != 0)
            {
                ++fdCallbacks;
                fdSupport->on_fd (plugin, p.fd, CLAP_POSIX_FD_READ);
            }

        const auto* timerSupport = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
        const auto now = clock::now();
        const auto current = timers;   // the plug-in may (un)register inside on_timer
        for (auto& [id, period] : current)
        {
            auto& next = due[id];
            if (now >= next && timerSupport != nullptr)
            {
                next = now + std::chrono::milliseconds (period);
                ++timerTicks;
                timerSupport->on_timer (plugin, id);
            }
        }
    }
}

std::vector<std::pair<uint32_t, uint32_t>> TestHost::resizeRequestsSnapshot()
{
    const std::lock_guard<std::mutex> lock (resizeLock);
    return resizeRequests;
}

//==============================================================================
PluginInstance::PluginInstance (const ClapLibrary& library, TestHost& h, const char* pluginId) : host (h)
{
    if (! library.ok())
        return;

    plugin = library.factory->create_plugin (library.factory, host.host(), pluginId);
    if (plugin == nullptr)
        return;

    // The plug-in is attached before init, so callbacks it requests during init can be serviced.
    host.attach (plugin);
    if (! plugin->init (plugin))
    {
        plugin->destroy (plugin);
        plugin = nullptr;
    }
}

PluginInstance::~PluginInstance()
{
    if (plugin == nullptr)
        return;

    // Teardown follows the CLAP order: stop processing, then deactivate, then destroy. Detaching
    // afterwards stops the host from calling into the destroyed instance.
    if (processing)
        stopProcessing();
    if (active)
        deactivate();
    plugin->destroy (plugin);
    host.attach (nullptr);
}

std::vector<clap_param_info_t> PluginInstance::paramInfos() const
{
    std::vector<clap_param_info_t> infos;
    if (auto* p = params())
        for (uint32_t i = 0; i < p->count (plugin); ++i)
        {
            clap_param_info_t info {};
            // Entries whose get_info fails are skipped, so the list can be shorter than count()
            // and a position in it need not match the plug-in's index.
            if (p->get_info (plugin, i, &info))
                infos.push_back (info);
        }
    return infos;
}

clap_id PluginInstance::idOf (const std::string& name) const
{
    // The first parameter whose display name matches wins.
    for (auto& info : paramInfos())
        if (name == info.name)
            return info.id;
    return CLAP_INVALID_ID;
}

double PluginInstance::value (clap_id id) const
{
    // The NaN start value is what the caller gets if get_value does not write a result.
    double v = std::nan ("");
    params()->get_value (plugin, id, &v);
    return v;
}

std::string PluginInstance::text (clap_id id, double v) const
{
    char buffer[256] {};
    if (! params()->value_to_text (plugin, id, v, buffer, sizeof (buffer)))
        return "<failed>";
    return buffer;
}

void PluginInstance::flush (const InputEvents* in, OutputEvents* out)
{
    static const InputEvents none;
    static OutputEvents drop;
    // A null argument is replaced by the shared static empty list or sink, because flush needs
    // both lists to be present.
    params()->flush (plugin, (in != nullptr ? in : &none)->list(), (out != nullptr ? out : &drop)->list());
}

bool PluginInstance::activate (double sampleRate, uint32_t maxFrames)
{
    // The minimum frame count is 1, so the plug-in must accept blocks of any size up to maxFrames.
    active = plugin->activate (plugin, sampleRate, 1, maxFrames);
    return active;
}

void PluginInstance::deactivate()
{
    plugin->deactivate (plugin);
    active = false;
}

bool PluginInstance::startProcessing()
{
    processing = plugin->start_processing (plugin);
    return processing;
}

void PluginInstance::stopProcessing()
{
    plugin->stop_processing (plugin);
    processing = false;
}

clap_process_status PluginInstance::process (float* const* in, float* const* out, uint32_t channels, uint32_t frames,
                                             const clap_event_transport_t* transport,
                                             const InputEvents* inEvents, OutputEvents* outEvents)
{
    static const InputEvents none;
    OutputEvents drop;

    clap_audio_buffer_t input {};
    input.data32 = const_cast<float**> (in);
    input.channel_count = channels;
    clap_audio_buffer_t output {};
    output.data32 = const_cast<float**> (out);
    output.channel_count = channels;

    clap_process_t p {};
    // A steady_time of -1 tells the plug-in that no steady sample clock is given.
    p.steady_time = -1;
    p.frames_count = frames;
    p.transport = transport;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = (inEvents != nullptr ? inEvents : &none)->list();
    // Without outEvents, output goes to a sink local to this call and is thrown away.
    p.out_events = (outEvents != nullptr ? outEvents : &drop)->list();
    return plugin->process (plugin, &p);
}

bool PluginInstance::saveState (std::vector<uint8_t>& bytes, uint64_t chunkBytes) const
{
    // chunkBytes caps how much each stream call moves, which makes the plug-in handle partial
    // writes; bytes receives whatever was written even when save fails.
    OutputStream stream (chunkBytes);
    const auto* state = ext<clap_plugin_state_t> (CLAP_EXT_STATE);
    const auto ok = state != nullptr && state->save (plugin, &stream.stream);
    bytes = stream.bytes;
    return ok;
}

bool PluginInstance::loadState (const std::vector<uint8_t>& bytes, uint64_t chunkBytes)
{
    InputStream stream (bytes, chunkBytes);
    const auto* state = ext<clap_plugin_state_t> (CLAP_EXT_STATE);
    return state != nullptr && state->load (plugin, &stream.stream);
}

uint32_t PluginInstance::latency() const
{
    const auto* l = ext<clap_plugin_latency_t> (CLAP_EXT_LATENCY);
    return l != nullptr ? l->get (plugin) : 0;
}

clap_event_transport_t playingTransport (int64_t samplePosition, double sampleRate, double bpm)
{
    clap_event_transport_t t {};
    t.header = { sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_BEATS_TIMELINE
            | CLAP_TRANSPORT_IS_PLAYING;
    // long double keeps large positions exact before the fixed-point scaling. At 48000 samples,
    // 48000 Hz and 120 bpm the position is 1 second, which is 2 beats; both values are then
    // multiplied by their factors and rounded to the nearest unit.
    const auto seconds = (long double) samplePosition / (long double) sampleRate;
    t.song_pos_seconds = (clap_sectime) std::llround (seconds * (long double) CLAP_SECTIME_FACTOR);
    t.song_pos_beats = (clap_beattime) std::llround (seconds * (long double) bpm / 60.0L * (long double) CLAP_BEATTIME_FACTOR);
    t.tempo = bpm;
    t.tsig_num = 4;
    t.tsig_denom = 4;
    return t;
}

}
