#pragma once

#include "tools/zqr-render/ClapHost.h"
#include "tools/zqr-render/ClapLibrary.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin.h>

#include <memory>
#include <vector>

namespace zqrrender
{
// The CLAP id our plug-ins derive from a parameter ID (32-bit FNV-1a of its UTF-8 bytes).
clap_id clapIdForParameterId (const juce::String& parameterId);

// What the host learns about one parameter from the plug-in's params extension.
struct ParameterInfo
{
    clap_id id = 0;
    void* cookie = nullptr;
    juce::String key;    // the plug-in's own parameter ID when it could be learned, else empty
    juce::String name;   // display name
    juce::String module; // the plug-in's module path (may be empty)
    double minValue = 0, maxValue = 1, defaultValue = 0;
    uint32_t flags = 0;

    bool isStepped() const noexcept { return (flags & CLAP_PARAM_IS_STEPPED) != 0; }
};

// One plug-in instance and its lifecycle, driven the way a DAW drives it:
// create + init, parameter flush, activate, start processing, process, and the reverse.
// Everything except process() runs on the main thread.
class ClapInstance
{
public:
    // Creates the first plug-in of `library` whose name matches `pluginName`.
    static std::unique_ptr<ClapInstance> create (const ClapLibrary& library, const juce::String& pluginName,
                                                 const juce::String& label, juce::String& error);
    ~ClapInstance();

    const juce::String& getLabel() const noexcept { return host->getLabel(); }
    ClapHost& getHost() noexcept { return *host; }

    const std::vector<ParameterInfo>& getParameters() const noexcept { return parameters; }
    bool getParameterValue (clap_id id, double& value) const;
    bool textToValue (clap_id id, const juce::String& text, double& value) const;
    // The plug-in's own text for a plain value ("100 %", "-30.0 dB"); empty when it has none.
    juce::String valueToText (clap_id id, double value) const;
    void flushParameters (const clap_input_events_t* events);

    // Channels of the main input and output ports (0 when the plug-in has no such port).
    uint32_t getMainInputChannels() const noexcept { return inputChannels; }
    uint32_t getMainOutputChannels() const noexcept { return outputChannels; }

    bool activate (double sampleRate, uint32_t maxBlock, juce::String& error);
    void deactivate();
    uint32_t getLatency() const;

    // Audio thread.
    bool startProcessing();
    void stopProcessing();
    bool process (const clap_process_t& p);

    // Main thread: answers a pending request_callback.
    void serviceMainThread();

private:
    ClapInstance() = default;
    void queryPorts();
    void queryParameters();
    void learnParameterIds();

    std::unique_ptr<ClapHost> host;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_params_t* params = nullptr;
    const clap_plugin_latency_t* latency = nullptr;
    const clap_plugin_audio_ports_t* ports = nullptr;
    const clap_plugin_state_t* state = nullptr;
    std::vector<ParameterInfo> parameters;
    uint32_t inputChannels = 0, outputChannels = 0;
    bool activated = false, processing = false;
};
} // namespace zqrrender
