/*
 * Builds the static CLAP extension tables for the plug-in wrapper and hands them out by extension
 * id. Each entry is a captureless lambda that recovers the ClapPlugin from the clap_plugin_t and
 * forwards to it, to the audioports helpers or to its ClapEditorHost. Because the tables hold no
 * per-instance state, one set serves every instance. Output pointers from the host are checked for
 * null before use, and such calls return false. The GUI table is given out only when the processor
 * has an editor.
 */
#include "plugin/clap/ClapExtensionTables.h"

#include "plugin/clap/ClapPlugin.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>

#include <cstring>

namespace zqrclap
{

namespace
{
    // Maps the C handle back to its wrapper; every table goes through this.
    ClapPlugin& self (const clap_plugin_t* p) { return ClapPlugin::from (p); }

    // Entries follow the CLAP params struct order: count, get_info, get_value, value_to_text,
    // text_to_value, flush.
    const clap_plugin_params_t paramsTable {
        [] (const clap_plugin_t* p) { return self (p).parameters().count(); },
        [] (const clap_plugin_t* p, uint32_t index, clap_param_info_t* info)
        {
            return info != nullptr && self (p).parameters().getInfo (index, *info);
        },
        [] (const clap_plugin_t* p, clap_id id, double* value)
        {
            return value != nullptr && self (p).parameters().getValue (id, *value);
        },
        [] (const clap_plugin_t* p, clap_id id, double value, char* display, uint32_t size)
        {
            return self (p).parameters().valueToText (id, value, display, size);
        },
        [] (const clap_plugin_t* p, clap_id id, const char* display, double* value)
        {
            return value != nullptr
                && self (p).parameters().textToValue (id, display, *value);
        },
        [] (const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
        {
            // Flush is the host's path for parameter events outside of processing; both event
            // queues go to the wrapper.
            self (p).flushParams (in, out);
        },
    };

    const clap_plugin_state_t stateTable {
        [] (const clap_plugin_t* p, const clap_ostream_t* s) { return self (p).saveState (s); },
        [] (const clap_plugin_t* p, const clap_istream_t* s) { return self (p).loadState (s); },
    };

    // Latency is read from the wrapper on each host query.
    const clap_plugin_latency_t latencyTable {
        [] (const clap_plugin_t* p) { return self (p).latency(); },
    };

    // Port queries read the wrapped JUCE processor directly.
    const clap_plugin_audio_ports_t audioPortsTable {
        [] (const clap_plugin_t* p, bool isInput) { return audioports::count (self (p).audioProcessor(), isInput); },
        [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info)
        {
            return info != nullptr && audioports::get (self (p).audioProcessor(), index, isInput, *info);
        },
    };

    const clap_plugin_audio_ports_config_t audioPortsConfigTable {
        [] (const clap_plugin_t* p) { return audioports::configCount (self (p).audioProcessor()); },
        [] (const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config)
        {
            return config != nullptr && audioports::getConfig (self (p).audioProcessor(), index, *config);
        },
        [] (const clap_plugin_t* p, clap_id configId) { return self (p).selectPortsConfig (configId); },
    };

    // Runs fn on this instance's editor host and returns its result, so every editor-bound GUI
    // entry shares one lookup.
    template <typename Fn>
    auto onGui (const clap_plugin_t* p, Fn&& fn)
    {
        return fn (self (p).gui());
    }

    const clap_plugin_gui_t guiTable {
        [] (const clap_plugin_t*, const char* api, bool isFloating) { return ClapEditorHost::isApiSupported (api, isFloating); },
        [] (const clap_plugin_t*, const char** api, bool* isFloating)
        {
            // Reports embedded X11 as preferred, the only API isApiSupported accepts.
            if (api == nullptr || isFloating == nullptr)
                return false;
            *api = CLAP_WINDOW_API_X11;
            *isFloating = false;
            return true;
        },
        [] (const clap_plugin_t* p, const char* api, bool isFloating)
        {
            return onGui (p, [&] (ClapEditorHost& g) { return g.create (api, isFloating); });
        },
        [] (const clap_plugin_t* p) { onGui (p, [] (ClapEditorHost& g) { g.destroy(); return true; }); },
        [] (const clap_plugin_t*, double) { return false; },   // X11: JUCE follows the display scale itself
        [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
        {
            return w != nullptr && h != nullptr && onGui (p, [&] (ClapEditorHost& g) { return g.getSize (*w, *h); });
        },
        [] (const clap_plugin_t* p) { return onGui (p, [] (ClapEditorHost& g) { return g.canResize(); }); },
        [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints)
        {
            return hints != nullptr && onGui (p, [&] (ClapEditorHost& g) { return g.getResizeHints (*hints); });
        },
        [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h)
        {
            return w != nullptr && h != nullptr && onGui (p, [&] (ClapEditorHost& g) { return g.adjustSize (*w, *h); });
        },
        [] (const clap_plugin_t* p, uint32_t w, uint32_t h)
        {
            // May settle on an adjusted size, because setSize fits the request to the editor's
            // constrainer.
            return onGui (p, [&] (ClapEditorHost& g) { return g.setSize (w, h); });
        },
        [] (const clap_plugin_t* p, const clap_window_t* window)
        {
            return onGui (p, [&] (ClapEditorHost& g) { return g.setParent (window); });
        },
        [] (const clap_plugin_t*, const clap_window_t*) { return false; },   // embedded only
        [] (const clap_plugin_t*, const char*) {},
        [] (const clap_plugin_t* p) { return onGui (p, [] (ClapEditorHost& g) { return g.show(); }); },
        [] (const clap_plugin_t* p) { return onGui (p, [] (ClapEditorHost& g) { return g.hide(); }); },
    };

    // Host timer ticks and descriptor events both go to the instance's message loop.
    const clap_plugin_timer_support_t timerTable {
        [] (const clap_plugin_t* p, clap_id timerId) { self (p).messageLoop().onTimer (timerId); },
    };

    const clap_plugin_posix_fd_support_t fdTable {
        [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags) { self (p).messageLoop().onFd (fd, flags); },
    };

    const clap_plugin_track_info_t trackInfoTable {
        [] (const clap_plugin_t* p) { self (p).trackInfoChanged(); },
    };

    // Plain string equality; extensionFor has already rejected a null id.
    bool is (const char* id, const char* wanted) { return std::strcmp (id, wanted) == 0; }
}

// Answers the host's get_extension; any id not matched here gets null.
const void* extensionFor (const char* id, bool hasEditor)
{
    if (id == nullptr)
        return nullptr;

    if (is (id, CLAP_EXT_PARAMS))              return &paramsTable;
    if (is (id, CLAP_EXT_STATE))               return &stateTable;
    if (is (id, CLAP_EXT_LATENCY))             return &latencyTable;
    if (is (id, CLAP_EXT_AUDIO_PORTS))         return &audioPortsTable;
    if (is (id, CLAP_EXT_AUDIO_PORTS_CONFIG))  return &audioPortsConfigTable;
    if (is (id, CLAP_EXT_TIMER_SUPPORT))       return &timerTable;
    if (is (id, CLAP_EXT_POSIX_FD_SUPPORT))    return &fdTable;
    // Without an editor the host is given no GUI table, so it has no GUI entries to call.
    if (is (id, CLAP_EXT_GUI) && hasEditor)    return &guiTable;
    if (isTrackInfoId (id))                    return &trackInfoTable;
    return nullptr;
}

}
