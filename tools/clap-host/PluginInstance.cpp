/*
 * Wraps one plug-in instance created from a library's factory. The constructor attaches the
 * plug-in to its Host before init. The destructor stops processing and deactivates as needed
 * before destroy, so active and processing must follow every lifecycle call. The parameter, state,
 * latency and track-info helpers look up their extension again on each call and give a fixed
 * answer when it is missing. process and flush replace absent event lists with the shared empty
 * list and discarding sink.
 */
#include "tools/clap-host/PluginInstance.h"

#include "tools/clap-host/MemoryStreams.h"

#include <cmath>

namespace claphost
{
PluginInstance::PluginInstance (const ClapLibrary& library, Host& h, const char* pluginId) : host (h)
{
    // Leaving plugin null here makes ok() false, and the destructor then does nothing.
    if (! library.ok() || pluginId == nullptr)
        return;

    plugin = library.factory->create_plugin (library.factory, host.host(), pluginId);
    if (plugin == nullptr)
        return;

    // The plug-in is attached before init so host services such as serviceCallbacks can already
    // reach it during init.
    host.attach (plugin);
    if (! plugin->init (plugin))
    {
        // A plug-in whose init fails is destroyed at once and detached, leaving ok() false.
        plugin->destroy (plugin);
        plugin = nullptr;
        host.attach (nullptr);
    }
}

PluginInstance::~PluginInstance()
{
    if (plugin == nullptr)
        return;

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
            // Indices whose get_info fails are skipped, so positions in the result need not match
            // parameter indices.
            if (p->get_info (plugin, i, &info))
                infos.push_back (info);
        }
    return infos;
}

clap_id PluginInstance::idOf (const std::string& name) const
{
    // Rebuilds the full list on each call and returns the first parameter with exactly that name.
    for (auto& info : paramInfos())
        if (name == info.name)
            return info.id;
    return CLAP_INVALID_ID;
}

double PluginInstance::value (clap_id id) const
{
    // NaN is returned unless get_value writes a value.
    double v = std::nan ("");
    if (auto* p = params())
        p->get_value (plugin, id, &v);
    return v;
}

std::string PluginInstance::text (clap_id id, double v) const
{
    char buffer[256] {};
    auto* p = params();
    if (p == nullptr || ! p->value_to_text (plugin, id, v, buffer, sizeof (buffer)))
        return "<failed>";
    return buffer;
}

bool PluginInstance::textToValue (clap_id id, const std::string& text, double& v) const
{
    auto* p = params();
    return p != nullptr && p->text_to_value != nullptr && p->text_to_value (plugin, id, text.c_str(), &v);
}

void PluginInstance::flush (const InputEvents* in, OutputEvents* out)
{
    auto* p = params();
    if (p == nullptr || p->flush == nullptr)
        return;
    // The plug-in always gets two lists: null arguments become the shared empty list and the
    // discarding sink.
    p->flush (plugin, in != nullptr ? in->list() : emptyInputEvents(),
              out != nullptr ? out->list() : discardingOutputEvents());
}

uint32_t PluginInstance::mainChannels (bool input) const
{
    const auto* ports = ext<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
    if (ports == nullptr)
        return 2; // no ports extension: the common stereo effect

    const auto n = ports->count (plugin, input);
    for (uint32_t i = 0; i < n; ++i)
    {
        clap_audio_port_info_t info {};
        // Port 0 is taken whenever its info can be read; later ports count only when flagged main.
        // If no port qualifies, the result is 0.
        if (ports->get (plugin, i, input, &info) && (i == 0 || (info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0))
            return info.channel_count;
    }
    return 0;
}

bool PluginInstance::activate (double sampleRate, uint32_t maxFrames)
{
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
    clap_audio_buffer_t input {};
    // Input and output share one channel count; the const_cast only matches the field's non-const
    // pointer type.
    input.data32 = const_cast<float**> (in);
    input.channel_count = channels;
    clap_audio_buffer_t output {};
    output.data32 = const_cast<float**> (out);
    output.channel_count = channels;

    clap_process_t p {};
    // -1 tells the plug-in that no steady time is available.
    p.steady_time = -1;
    p.frames_count = frames;
    p.transport = transport;
    p.audio_inputs = &input;
    p.audio_outputs = &output;
    p.audio_inputs_count = 1;
    p.audio_outputs_count = 1;
    p.in_events = inEvents != nullptr ? inEvents->list() : emptyInputEvents();
    p.out_events = outEvents != nullptr ? outEvents->list() : discardingOutputEvents();
    return plugin->process (plugin, &p);
}

bool PluginInstance::saveState (std::vector<uint8_t>& bytes, uint64_t chunkBytes) const
{
    OutputStream stream (chunkBytes);
    const auto* state = ext<clap_plugin_state_t> (CLAP_EXT_STATE);
    const auto ok = state != nullptr && state->save (plugin, &stream.stream);
    // Whatever was written is handed back even when save fails, and stays empty without a state
    // extension.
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
} // namespace claphost

namespace claphost
{
bool PluginInstance::trackInfoChanged() const
{
    // The first id whose extension offers changed is notified, and the other id is then not tried.
    for (const char* id : { CLAP_EXT_TRACK_INFO, CLAP_EXT_TRACK_INFO_COMPAT })
        if (const auto* t = ext<clap_plugin_track_info_t> (id); t != nullptr && t->changed != nullptr)
        {
            t->changed (plugin);
            return true;
        }
    return false;
}
} // namespace claphost
