#pragma once

#include "tools/clap-host/ClapLibrary.h"
#include "tools/clap-host/Host.h"
#include "tools/clap-host/PluginInstance.h"
#include "tools/zqr-render/ParameterCatalogue.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace zqrrender
{
// Loads a bundle for the tool; nullptr with `error` when it is not a usable CLAP.
std::unique_ptr<claphost::ClapLibrary> openPluginLibrary (const juce::File& file, juce::String& error);

// One track's plug-in as the tool drives it: its own host (no editor, timers or fds in an
// offline render), the instance, and the parameter catalogue read once after creation.
// Everything except process() runs on the main thread.
class RenderInstance
{
public:
    // Creates the plug-in of `library` whose name matches `pluginName`.
    static std::unique_ptr<RenderInstance> create (const claphost::ClapLibrary& library, const juce::String& pluginName,
                                                   const juce::String& label, juce::String& error);

    const juce::String& getLabel() const noexcept { return label; }
    claphost::Host& getHost() noexcept { return *host; }

    const std::vector<ParameterInfo>& getParameters() const noexcept { return parameters; }
    bool getParameterValue (clap_id id, double& value) const;
    bool textToValue (clap_id id, const juce::String& text, double& value) const;
    // The plug-in's own text for a plain value ("100 %", "-30.0 dB"); empty when it has none.
    juce::String valueToText (clap_id id, double value) const;
    void flushParameters (const claphost::InputEvents& events);

    // Channels of the main input and output ports (0 when the plug-in has no such port).
    uint32_t getMainInputChannels() const noexcept { return inputChannels; }
    uint32_t getMainOutputChannels() const noexcept { return outputChannels; }

    bool activate (double sampleRate, uint32_t maxBlock, juce::String& error);
    uint32_t getLatency() const { return instance->latency(); }

    // Audio thread.
    bool startProcessing();
    void stopProcessing();
    bool process (const clap_process_t& p) { return instance->process (p) != CLAP_PROCESS_ERROR; }

    // Main thread: answers a pending request_callback.
    void serviceMainThread() { host->serviceCallbacks(); }

private:
    RenderInstance() = default;

    juce::String label;
    std::unique_ptr<claphost::Host> host;
    std::unique_ptr<claphost::PluginInstance> instance;
    std::vector<ParameterInfo> parameters;
    uint32_t inputChannels = 0, outputChannels = 0;
};
} // namespace zqrrender
