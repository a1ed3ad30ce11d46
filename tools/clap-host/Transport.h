#pragma once

#include <clap/events.h>

#include <cstdint>

namespace claphost
{
// The playing transport of one block, the same for every track of that block, the way a
// DAW hands one play-head state to all the plug-ins it runs for a position.
struct TransportSettings
{
    double sampleRate = 48000.0;
    double tempo = 120.0;
    int beatsPerBar = 4;
};

clap_event_transport_t playingTransport (const TransportSettings& settings, int64_t samplePosition);
clap_event_transport_t playingTransport (int64_t samplePosition, double sampleRate, double bpm = 120.0);

// The timeline sample a plug-in recovers from a transport's seconds field, by truncation
// and by rounding; both must give the block's position.
int64_t truncatedSamplePosition (const clap_event_transport_t& t, double sampleRate);
int64_t roundedSamplePosition (const clap_event_transport_t& t, double sampleRate);
} // namespace claphost
