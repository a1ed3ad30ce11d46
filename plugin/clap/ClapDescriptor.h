#pragma once

// What each deliverable supplies to the shared CLAP adapter: its one descriptor and the
// factory function of its processor.

#include <clap/plugin.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace zqrclap
{
    // The ABI version we declare to hosts; the structs we use are unchanged since 1.0.
    constexpr clap_version_t kDeclaredClapVersion { 1, 2, 7 };

    // Defined once per deliverable; constant for the life of the process.
    const clap_plugin_descriptor_t& pluginDescriptor();
}

// Defined once per deliverable: allocates one processor, ownership passes to the caller.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
