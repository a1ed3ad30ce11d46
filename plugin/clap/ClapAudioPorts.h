#pragma once

#include "plugin/clap/ClapExtensions.h"

#include <clap/ext/audio-ports.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace zqrclap
{
    // The processor's buses as CLAP audio ports, and the layouts a host may switch between.
    // All [main-thread].
    namespace audioports
    {
        uint32_t count (const juce::AudioProcessor& processor, bool isInput);
        bool get (const juce::AudioProcessor& processor, uint32_t index, bool isInput, clap_audio_port_info_t& info);

        // Stereo and mono, each offered only when the processor accepts it.
        uint32_t configCount (const juce::AudioProcessor& processor);
        bool getConfig (const juce::AudioProcessor& processor, uint32_t index, clap_audio_ports_config_t& config);
        bool selectConfig (juce::AudioProcessor& processor, clap_id configId);
    }
}
