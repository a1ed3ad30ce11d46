#pragma once

// A small CLAP host for tests: loads a .clap, creates instances, drives their main-thread
// services (timers, fds, callbacks) and their audio processing.

#include "plugin/clap/ClapExtensions.h"
#include "tests/plugin/host/ClapTestEvents.h"

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zqrtest
{
    class ClapLibrary
    {
    public:
        explicit ClapLibrary (const std::string& path);
        ~ClapLibrary();

        bool ok() const { return factory != nullptr; }

        std::string error;
        void* handle = nullptr;
        const clap_plugin_entry_t* entry = nullptr;
        const clap_plugin_factory_t* factory = nullptr;
    };

    struct HostOptions
    {
        bool timers = true;
        bool fds = true;
        bool acceptResize = true;
    };

    // One clap_host_t, meant for one plug-in instance.
    class TestHost
    {
    public:
        explicit TestHost (HostOptions options = {});

        const clap_host_t* host() const { return &clapHost; }
        void attach (const clap_plugin_t* p) { plugin = p; }

        // Runs the main thread's services for a while: fds reported readable, due timers,
        // requested callbacks.
        void runMainLoop (int milliseconds);
        // Runs requested on_main_thread callbacks only.
        void serviceCallbacks();

        std::vector<std::pair<uint32_t, uint32_t>> resizeRequestsSnapshot();

        HostOptions options;
        std::atomic<int> restartRequests { 0 }, callbackRequests { 0 }, flushRequests { 0 },
                         latencyChanged { 0 }, rescans { 0 }, rescanFlags { 0 }, markDirty { 0 };
        std::map<clap_id, uint32_t> timers;     // id -> period
        std::map<int, uint32_t> fds;            // fd -> flags
        int timerTicks = 0, fdCallbacks = 0;

        // Called on an accepted resize request (the host resizes its window).
        std::function<void (uint32_t, uint32_t)> onResize;

    private:
        static TestHost& self (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }
        const void* extension (const char* id) const;

        clap_host_t clapHost {};
        const clap_plugin_t* plugin = nullptr;
        clap_id nextTimerId = 1;
        std::atomic<bool> callbackPending { false };
        std::mutex resizeLock;
        std::vector<std::pair<uint32_t, uint32_t>> resizeRequests;

        clap_host_params_t paramsExt {};
        clap_host_latency_t latencyExt {};
        clap_host_gui_t guiExt {};
        clap_host_state_t stateExt {};
        clap_host_timer_support_t timerExt {};
        clap_host_posix_fd_support_t fdExt {};
        clap_host_audio_ports_t portsExt {};
    };

    class PluginInstance
    {
    public:
        PluginInstance (const ClapLibrary& library, TestHost& host, const char* pluginId);
        ~PluginInstance();

        bool ok() const { return plugin != nullptr; }

        template <typename T>
        const T* ext (const char* id) const
        {
            return static_cast<const T*> (plugin->get_extension (plugin, id));
        }

        // Parameters.
        const clap_plugin_params_t* params() const { return ext<clap_plugin_params_t> (CLAP_EXT_PARAMS); }
        std::vector<clap_param_info_t> paramInfos() const;
        clap_id idOf (const std::string& name) const;   // CLAP_INVALID_ID when unknown
        double value (clap_id id) const;
        std::string text (clap_id id, double value) const;
        void flush (const InputEvents* in, OutputEvents* out);

        // Lifecycle and audio; channel pointers are per port (one input and one output port).
        bool activate (double sampleRate, uint32_t maxFrames);
        void deactivate();
        bool startProcessing();
        void stopProcessing();
        clap_process_status process (float* const* in, float* const* out, uint32_t channels, uint32_t frames,
                                     const clap_event_transport_t* transport,
                                     const InputEvents* inEvents = nullptr, OutputEvents* outEvents = nullptr);

        // State through streams that move chunkBytes per call.
        bool saveState (std::vector<uint8_t>& bytes, uint64_t chunkBytes = UINT64_MAX) const;
        bool loadState (const std::vector<uint8_t>& bytes, uint64_t chunkBytes = UINT64_MAX);

        uint32_t latency() const;

        TestHost& host;
        const clap_plugin_t* plugin = nullptr;
        bool active = false, processing = false;
    };

    // A playing transport at a timeline sample position, as a host sends it with every block.
    clap_event_transport_t playingTransport (int64_t samplePosition, double sampleRate, double bpm = 120.0);
}
