/*
 * Holds the host pointer and the extension tables the host offers. Every table stays null until
 * query fills it, and stays null for any extension the host lacks. query drops timer and fd tables
 * that are missing a register or unregister function, so a caller that finds timers or fds
 * non-null can call those two without further checks.
 */
#pragma once

#include "plugin/clap/ClapExtensions.h"
#include "plugin/clap/ClapTrackInfo.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>

namespace zqrclap
{
    // The host's callbacks and the extensions it offers, looked up once in init
    // (hosts may not answer extension queries earlier).
    struct HostExtensions
    {
        explicit HostExtensions (const clap_host_t* h) : host (h) {}

        void query()
        {
            // Each lookup is independent, so a host may offer any subset of these extensions.
            params = get<clap_host_params_t> (CLAP_EXT_PARAMS);
            latency = get<clap_host_latency_t> (CLAP_EXT_LATENCY);
            gui = get<clap_host_gui_t> (CLAP_EXT_GUI);
            state = get<clap_host_state_t> (CLAP_EXT_STATE);
            timers = get<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);
            fds = get<clap_host_posix_fd_support_t> (CLAP_EXT_POSIX_FD_SUPPORT);
            trackInfo = queryHostTrackInfo (host);

            // A half-filled table is as good as none.
            if (timers != nullptr && (timers->register_timer == nullptr || timers->unregister_timer == nullptr))
                timers = nullptr;
            if (fds != nullptr && (fds->register_fd == nullptr || fds->unregister_fd == nullptr))
                fds = nullptr;
        }

        // Both skip the call when the host left the function null.
        void requestCallback() const    { if (host->request_callback != nullptr) host->request_callback (host); }
        void requestRestart() const     { if (host->request_restart != nullptr) host->request_restart (host); }

        const clap_host_t* host;
        const clap_host_params_t* params = nullptr;
        const clap_host_latency_t* latency = nullptr;
        const clap_host_gui_t* gui = nullptr;
        const clap_host_state_t* state = nullptr;
        const clap_host_timer_support_t* timers = nullptr;
        const clap_host_posix_fd_support_t* fds = nullptr;
        const clap_host_track_info_t* trackInfo = nullptr;

    private:
        template <typename T>
        const T* get (const char* id) const
        {
            // A null host, or one without get_extension, makes every lookup, and so every table,
            // null.
            if (host == nullptr || host->get_extension == nullptr)
                return nullptr;
            // get_extension returns void*, and the caller's id decides which table type it points
            // to.
            return static_cast<const T*> (host->get_extension (host, id));
        }
    };
}
