/*
 * Implements the clap_host_t each plug-in instance receives and the host extensions it can query.
 * The constructor points host_data at the ClapHost, so each static callback finds its instance
 * through from(). Restart, callback and latency requests only set atomic flags, which the owner
 * later takes and clears. The main and audio thread ids and the log switch are process-wide
 * atomics shared by every instance, so the thread checks answer false until the setters have run.
 * Extensions not listed, the GUI among them, give null.
 */
#include "tools/zqr-render/ClapHost.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>

#include <cstdio>

namespace zqrrender
{
namespace
{
// The log extension is not among the installed CLAP headers; its ABI is one function.
constexpr const char* kExtLog = "clap.log";
// The order yields the integer severities plug-ins pass. logWarning is 2, so log prints warnings,
// errors, fatal messages and both misbehaving kinds.
enum LogSeverity : int32_t { logDebug, logInfo, logWarning, logError, logFatal, logHostMisbehaving, logPluginMisbehaving };
struct HostLog { void (CLAP_ABI* log) (const clap_host_t*, int32_t severity, const char* msg); };

// A default-constructed thread id matches no running thread.
std::atomic<std::thread::id> mainThread {}, audioThread {};
std::atomic<bool> logEnabled { true };
} // namespace

struct HostExtensions
{
    static bool isMainThread (const clap_host_t*) { return std::this_thread::get_id() == mainThread.load(); }
    static bool isAudioThread (const clap_host_t*) { return std::this_thread::get_id() == audioThread.load(); }

    static void latencyChanged (const clap_host_t* h) { ClapHost::from (h).latencyChanged = true; }

    // Parameter rescans, clears and flush requests are accepted and ignored.
    static void paramsRescan (const clap_host_t*, clap_param_rescan_flags) {}
    static void paramsClear (const clap_host_t*, clap_id, clap_param_clear_flags) {}
    static void paramsRequestFlush (const clap_host_t*) {} // values reach the plug-in with every block

    static void markDirty (const clap_host_t*) {}

    static bool rescanFlagSupported (const clap_host_t*, uint32_t) { return false; }
    static void portsRescan (const clap_host_t*, uint32_t) {}

    static void log (const clap_host_t* h, int32_t severity, const char* msg)
    {
        if (severity >= logWarning && logEnabled.load() && msg != nullptr)
            std::fprintf (stderr, "%s: %s\n", ClapHost::from (h).label.toRawUTF8(), msg);
    }

    // Static constexpr tables have static storage. The pointers getExtension hands out therefore
    // stay valid for the whole program and are shared by every instance.
    static constexpr clap_host_thread_check_t threadCheck { isMainThread, isAudioThread };
    static constexpr clap_host_latency_t latency { latencyChanged };
    static constexpr clap_host_params_t params { paramsRescan, paramsClear, paramsRequestFlush };
    static constexpr clap_host_state_t state { markDirty };
    static constexpr clap_host_audio_ports_t audioPorts { rescanFlagSupported, portsRescan };
    static constexpr HostLog hostLog { log };
};

ClapHost::ClapHost (juce::String instanceLabel) : label (std::move (instanceLabel))
{
    host.clap_version = CLAP_VERSION;
    // Plug-ins reach this object through host_data, so it must stay at one address while a plug-in
    // holds the host; ClapInstance keeps it behind a unique_ptr.
    host.host_data = this;
    host.name = "zqr-render";
    host.vendor = "ZQR";
    host.url = "";
    host.version = "1.0.0";
    host.get_extension = getExtension;
    host.request_restart = requestRestart;
    host.request_process = requestProcess;
    host.request_callback = requestCallback;
}

void ClapHost::setMainThread (std::thread::id id) noexcept { mainThread = id; }
void ClapHost::setAudioThread (std::thread::id id) noexcept { audioThread = id; }
void ClapHost::setLogEnabled (bool enabled) noexcept { logEnabled = enabled; }

const void* ClapHost::getExtension (const clap_host_t*, const char* id)
{
    if (id == nullptr)
        return nullptr;

    // Comparing as juce::String matches the extension id by text, not by pointer.
    const juce::String ext (id);

    if (ext == CLAP_EXT_THREAD_CHECK) return &HostExtensions::threadCheck;
    if (ext == CLAP_EXT_LATENCY)      return &HostExtensions::latency;
    if (ext == CLAP_EXT_PARAMS)       return &HostExtensions::params;
    if (ext == CLAP_EXT_STATE)        return &HostExtensions::state;
    if (ext == CLAP_EXT_AUDIO_PORTS)  return &HostExtensions::audioPorts;
    if (ext == kExtLog)               return &HostExtensions::hostLog;

    // No GUI, timer or fd support: an offline render shows no editor.
    return nullptr;
}

// These only raise flags for the owner. request_process has no effect at all.
void ClapHost::requestRestart (const clap_host_t* h) { from (h).restartRequested = true; }
void ClapHost::requestProcess (const clap_host_t*) {}
void ClapHost::requestCallback (const clap_host_t* h) { from (h).callbackRequested = true; }
} // namespace zqrrender
