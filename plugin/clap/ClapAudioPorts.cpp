/*
 * Presents a JUCE processor's buses to a CLAP host as audio ports and offers a stereo and a mono
 * layout the host may switch to. Only buses with at least one channel count as ports, numbered in
 * bus order. Layouts come from a fixed candidate list, offered only when the processor has exactly
 * one input and one output bus and accepts the layout; the n-th offered layout is the n-th
 * accepted candidate, while selection goes by the candidate's fixed id.
 */
#include "plugin/clap/ClapAudioPorts.h"

#include <cstring>

namespace zqrclap::audioports
{

namespace
{
    // One or two channels map to a CLAP port type; any other count gets null.
    const char* portType (int channels)
    {
        if (channels == 1) return CLAP_PORT_MONO;
        if (channels == 2) return CLAP_PORT_STEREO;
        return nullptr;
    }

    struct Candidate
    {
        clap_id id;
        const char* name;
        juce::AudioChannelSet set;
    };

    // Ids are fixed per layout, so Mono keeps id 1 even when Stereo is not offered.
    const Candidate candidates[] = {
        { 0, "Stereo", juce::AudioChannelSet::stereo() },
        { 1, "Mono", juce::AudioChannelSet::mono() },
    };

    // Only a single main input and output pair can be switched as a whole.
    bool hasSimpleBusPair (const juce::AudioProcessor& p)
    {
        return p.getBusCount (true) == 1 && p.getBusCount (false) == 1;
    }

    juce::AudioProcessor::BusesLayout layoutFor (const juce::AudioChannelSet& set)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        return layout;
    }

    bool accepts (const juce::AudioProcessor& p, const Candidate& c)
    {
        return hasSimpleBusPair (p) && p.checkBusesLayoutSupported (layoutFor (c.set));
    }

    // Counts only accepted candidates. For example, if only mono is accepted, index 0 yields Mono
    // (id 1) and index 1 yields null.
    const Candidate* supportedAt (const juce::AudioProcessor& p, uint32_t index)
    {
        for (const auto& c : candidates)
            if (accepts (p, c) && index-- == 0)
                return &c;
        return nullptr;
    }

    // Skips channel-less buses. For example, buses of 2, 0 and 1 channels make enabled index 1 the
    // third bus.
    const juce::AudioProcessor::Bus* enabledBus (const juce::AudioProcessor& p, bool isInput, uint32_t index)
    {
        uint32_t seen = 0;
        for (int i = 0; i < p.getBusCount (isInput); ++i)
            if (auto* bus = p.getBus (isInput, i); bus != nullptr && bus->getNumberOfChannels() > 0)
                if (seen++ == index)
                    return bus;
        return nullptr;
    }
}

uint32_t count (const juce::AudioProcessor& p, bool isInput)
{
    uint32_t n = 0;
    while (enabledBus (p, isInput, n) != nullptr)
        ++n;
    return n;
}

bool get (const juce::AudioProcessor& p, uint32_t index, bool isInput, clap_audio_port_info_t& info)
{
    const auto* bus = enabledBus (p, isInput, index);
    if (bus == nullptr)
        return false;

    std::memset (&info, 0, sizeof (info));
    info.id = index;
    bus->getName().copyToUTF8 (info.name, sizeof (info.name));
    info.flags = index == 0 ? CLAP_AUDIO_PORT_IS_MAIN : 0;
    info.channel_count = (uint32_t) bus->getNumberOfChannels();
    info.port_type = portType (bus->getNumberOfChannels());
    info.in_place_pair = (index == 0 && enabledBus (p, ! isInput, 0) != nullptr) ? 0 : CLAP_INVALID_ID;
    return true;
}

uint32_t configCount (const juce::AudioProcessor& p)
{
    uint32_t n = 0;
    while (supportedAt (p, n) != nullptr)
        ++n;
    return n;
}

bool getConfig (const juce::AudioProcessor& p, uint32_t index, clap_audio_ports_config_t& config)
{
    const auto* c = supportedAt (p, index);
    if (c == nullptr)
        return false;

    std::memset (&config, 0, sizeof (config));
    config.id = c->id;
    // The config is already zeroed, so copying at most size minus one bytes leaves the name
    // terminated.
    std::strncpy (config.name, c->name, sizeof (config.name) - 1);
    config.input_port_count = 1;
    config.output_port_count = 1;
    config.has_main_input = true;
    config.main_input_channel_count = (uint32_t) c->set.size();
    config.main_input_port_type = portType (c->set.size());
    config.has_main_output = true;
    config.main_output_channel_count = (uint32_t) c->set.size();
    config.main_output_port_type = portType (c->set.size());
    return true;
}

// Acceptance is checked again, so an id that is not offered now returns false without touching the
// layout.
bool selectConfig (juce::AudioProcessor& p, clap_id configId)
{
    for (const auto& c : candidates)
        if (c.id == configId)
            return accepts (p, c) && p.setBusesLayout (layoutFor (c.set));
    return false;
}

}
