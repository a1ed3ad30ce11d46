#pragma once

#include "tools/clap-host/ClapLibrary.h"
#include "tools/clap-host/EventLists.h"
#include "tools/clap-host/Host.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin.h>

#include <cstdint>
#include <string>
#include <vector>

namespace claphost
{
// One plug-in instance driven the way a DAW drives it: create + init, parameter flush,
// activate, start processing, process, and the reverse on destruction. Everything except
// process() runs on the main thread.
class PluginInstance
{
public:
    PluginInstance (const ClapLibrary& library, Host& host, const char* pluginId);
    ~PluginInstance();
    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    bool ok() const noexcept { return plugin != nullptr; }

    template <typename T>
    const T* ext (const char* id) const
    {
        return static_cast<const T*> (plugin->get_extension (plugin, id));
    }

    // Tells the plug-in that the host's track info changed (main thread); false when it
    // does not take track info.
    bool trackInfoChanged() const;

    // Parameters.
    const clap_plugin_params_t* params() const { return ext<clap_plugin_params_t> (CLAP_EXT_PARAMS); }
    std::vector<clap_param_info_t> paramInfos() const;
    clap_id idOf (const std::string& name) const; // CLAP_INVALID_ID when unknown
    double value (clap_id id) const;              // NaN when unknown
    std::string text (clap_id id, double value) const;
    bool textToValue (clap_id id, const std::string& text, double& value) const;
    void flush (const InputEvents* in, OutputEvents* out);

    // Channels of the main input and output port (2 each without a ports extension).
    uint32_t mainChannels (bool input) const;

    // Lifecycle and audio.
    bool activate (double sampleRate, uint32_t maxFrames);
    void deactivate();
    bool startProcessing();
    void stopProcessing();
    // Audio thread: one block as the host assembled it.
    clap_process_status process (const clap_process_t& p) { return plugin->process (plugin, &p); }
    // One block through one input and one output port; allocates nothing when both event
    // lists are given or absent.
    clap_process_status process (float* const* in, float* const* out, uint32_t channels, uint32_t frames,
                                 const clap_event_transport_t* transport,
                                 const InputEvents* inEvents = nullptr, OutputEvents* outEvents = nullptr);

    // State through streams that move chunkBytes per call.
    bool saveState (std::vector<uint8_t>& bytes, uint64_t chunkBytes = UINT64_MAX) const;
    bool loadState (const std::vector<uint8_t>& bytes, uint64_t chunkBytes = UINT64_MAX);

    uint32_t latency() const;

    Host& host;
    const clap_plugin_t* plugin = nullptr;
    bool active = false, processing = false;
};
} // namespace claphost
