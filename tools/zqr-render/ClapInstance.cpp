/*
 * Wraps one CLAP plug-in instance with the bookkeeping a host needs around it. create builds a
 * ClapHost, has the library's factory make the named plug-in, initialises it, and caches its
 * params, latency, audio-ports and state extensions, any of which may be null. It then reads the
 * main channel counts and parameter infos. The activated and processing flags let the lifecycle
 * calls repeat without repeating plug-in calls, and the destructor stops, deactivates and destroys
 * in that order. Parameter queries fail, or return empty, when the params extension is missing.
 */
#include "tools/zqr-render/ClapInstance.h"

#include "tools/zqr-render/ClapEvents.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zqrrender
{
// 32-bit FNV-1a, using the standard offset basis and prime; an empty string gives 2166136261. A
// hash equal to CLAP_INVALID_ID is moved one down so it stays a usable id.
clap_id clapIdForParameterId (const juce::String& parameterId)
{
    uint32_t hash = 2166136261u;
    for (auto* c = parameterId.toRawUTF8(); *c != 0; ++c)
    {
        hash ^= (uint8_t) *c;
        hash *= 16777619u;
    }
    return hash == CLAP_INVALID_ID ? hash - 1 : hash;
}

// Returns null with a message in `error` on failure.
std::unique_ptr<ClapInstance> ClapInstance::create (const ClapLibrary& library, const juce::String& pluginName,
                                                    const juce::String& label, juce::String& error)
{
    auto* factory = library.getFactory();
    auto* desc = library.findDescriptor (pluginName);

    if (desc == nullptr || desc->id == nullptr)
    {
        error = library.getFile().getFileName() + " has no plug-in descriptor";
        return nullptr;
    }

    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<ClapInstance> inst (new ClapInstance());
    inst->host = std::make_unique<ClapHost> (label);
    inst->plugin = factory->create_plugin (factory, inst->host->getHost(), desc->id);

    if (inst->plugin == nullptr)
    {
        error = "cannot create " + juce::String (desc->name) + " from " + library.getFile().getFileName();
        return nullptr;
    }

    if (! inst->plugin->init (inst->plugin))
    {
        error = juce::String (desc->name) + " failed to initialise";
        inst->plugin->destroy (inst->plugin);
        // Clearing the pointer stops the destructor from destroying the plug-in a second time.
        inst->plugin = nullptr;
        return nullptr;
    }

    inst->params = static_cast<const clap_plugin_params_t*> (inst->plugin->get_extension (inst->plugin, CLAP_EXT_PARAMS));
    inst->latency = static_cast<const clap_plugin_latency_t*> (inst->plugin->get_extension (inst->plugin, CLAP_EXT_LATENCY));
    inst->ports = static_cast<const clap_plugin_audio_ports_t*> (inst->plugin->get_extension (inst->plugin, CLAP_EXT_AUDIO_PORTS));
    inst->state = static_cast<const clap_plugin_state_t*> (inst->plugin->get_extension (inst->plugin, CLAP_EXT_STATE));
    // Runs after init. learnParameterIds must follow queryParameters because it fills keys into
    // the list that call builds.
    inst->queryPorts();
    inst->queryParameters();
    inst->learnParameterIds();
    return inst;
}

ClapInstance::~ClapInstance()
{
    if (plugin == nullptr)
        return;

    stopProcessing();
    deactivate();
    plugin->destroy (plugin);
}

void ClapInstance::queryPorts()
{
    // Uses the first port that is either index 0 or flagged main. With no ports the count is 0.
    auto mainChannels = [this] (bool isInput) -> uint32_t
    {
        if (ports == nullptr)
            return 2; // no ports extension: assume the common stereo effect

        const auto n = ports->count (plugin, isInput);

        for (uint32_t i = 0; i < n; ++i)
        {
            clap_audio_port_info_t info {};

            if (ports->get (plugin, i, isInput, &info) && (i == 0 || (info.flags & CLAP_AUDIO_PORT_IS_MAIN) != 0))
                return info.channel_count;
        }
        return 0;
    };

    inputChannels = mainChannels (true);
    outputChannels = mainChannels (false);
}

void ClapInstance::queryParameters()
{
    parameters.clear();

    if (params == nullptr)
        return;

    const auto n = params->count (plugin);

    for (uint32_t i = 0; i < n; ++i)
    {
        clap_param_info_t info {};

        if (! params->get_info (plugin, i, &info))
            continue;

        ParameterInfo p;
        p.id = info.id;
        p.cookie = info.cookie;
        // The name arrays may lack a terminator, so strnlen bounds the read to the array size.
        p.name = juce::String::fromUTF8 (info.name, (int) strnlen (info.name, sizeof (info.name)));
        p.module = juce::String::fromUTF8 (info.module, (int) strnlen (info.module, sizeof (info.module)));
        p.minValue = info.min_value;
        p.maxValue = info.max_value;
        p.defaultValue = info.default_value;
        p.flags = info.flags;
        parameters.push_back (p);
    }
}

void ClapInstance::learnParameterIds()
{
    // CLAP offers only numeric ids and display names. Our plug-ins save their parameters as
    // XML with one PARAM element per parameter ID, and number them by a hash of that ID, so
    // the saved state tells which typed ID ("unison", "sendtosum") is which parameter.
    if (state == nullptr || parameters.empty())
        return;

    juce::MemoryOutputStream blob;
    // Returning -1 tells the plug-in the write failed.
    clap_ostream_t stream { &blob, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
    {
        return static_cast<juce::MemoryOutputStream*> (s->ctx)->write (data, (size_t) size) ? (int64_t) size : -1;
    } };

    if (! state->save (plugin, &stream))
        return;

    // Yields null unless the state is JUCE's binary-wrapped XML. In that case every key stays
    // empty.
    auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getDataSize());
    if (xml == nullptr)
        return;

    for (auto* e : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = e->getStringAttribute ("id");
        const auto hashed = clapIdForParameterId (id);

        // Every parameter whose id equals the hash takes the key. Parameters matching no PARAM id
        // keep an empty key.
        for (auto& p : parameters)
            if (p.id == hashed)
                p.key = id;
    }
}

bool ClapInstance::getParameterValue (clap_id id, double& value) const
{
    return params != nullptr && params->get_value (plugin, id, &value);
}

bool ClapInstance::textToValue (clap_id id, const juce::String& text, double& value) const
{
    return params != nullptr && params->text_to_value != nullptr
        && params->text_to_value (plugin, id, text.toRawUTF8(), &value);
}

juce::String ClapInstance::valueToText (clap_id id, double value) const
{
    char text[256] = {};
    if (params == nullptr || params->value_to_text == nullptr || ! params->value_to_text (plugin, id, value, text, sizeof (text)))
        return {};
    return juce::String::fromUTF8 (text, (int) strnlen (text, sizeof (text)));
}

void ClapInstance::flushParameters (const clap_input_events_t* events)
{
    if (params != nullptr && params->flush != nullptr)
        params->flush (plugin, events, discardingOutputEvents());
}

bool ClapInstance::activate (double sampleRate, uint32_t maxBlock, juce::String& error)
{
    if (activated)
        deactivate();

    // The plug-in is activated with a minimum of 1 frame and a maximum of maxBlock per block.
    // Reactivating first deactivates.
    if (! plugin->activate (plugin, sampleRate, 1, maxBlock))
    {
        error = getLabel() + " refused to activate at " + juce::String (sampleRate) + " Hz, block " + juce::String (maxBlock);
        return false;
    }

    activated = true;
    host->takeLatencyChanged(); // the value is read after activation anyway
    return true;
}

void ClapInstance::deactivate()
{
    if (activated)
    {
        plugin->deactivate (plugin);
        activated = false;
    }
}

uint32_t ClapInstance::getLatency() const
{
    return latency != nullptr ? latency->get (plugin) : 0;
}

bool ClapInstance::startProcessing()
{
    // A refused start leaves the flag false, so a later call tries again. The flag also stays
    // false while the plug-in is inactive.
    if (! processing && activated)
        processing = plugin->start_processing (plugin);
    return processing;
}

void ClapInstance::stopProcessing()
{
    if (processing)
    {
        plugin->stop_processing (plugin);
        processing = false;
    }
}

bool ClapInstance::process (const clap_process_t& p)
{
    // Every status other than CLAP_PROCESS_ERROR counts as success.
    return plugin->process (plugin, &p) != CLAP_PROCESS_ERROR;
}

void ClapInstance::serviceMainThread()
{
    // The request is taken even when on_main_thread is null, so it is dropped.
    if (host->takeCallbackRequest() && plugin->on_main_thread != nullptr)
        plugin->on_main_thread (plugin);
}
} // namespace zqrrender
