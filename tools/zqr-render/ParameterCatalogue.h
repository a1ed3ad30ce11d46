#pragma once

#include "tools/clap-host/PluginInstance.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace zqrrender
{
// The CLAP id our plug-ins derive from a parameter ID (32-bit FNV-1a of its UTF-8 bytes).
clap_id clapIdForParameterId (const juce::String& parameterId);

// What the tool knows about one parameter of a plug-in.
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

// Every parameter the instance lists, with the parameter IDs learned from its saved state.
std::vector<ParameterInfo> readParameterCatalogue (const claphost::PluginInstance& instance);
} // namespace zqrrender
