#include "tools/clap-host/Transport.h"

#include <cmath>

namespace claphost
{
namespace
{
// CLAP carries time in seconds only. Stamping a thousandth of a sample late makes the
// position come back exactly whether the plug-in truncates or rounds the product.
constexpr double kPositionBias = 1.0e-3;

int64_t toFixed (double value, int64_t factor) { return (int64_t) std::llround (value * (double) factor); }
} // namespace

clap_event_transport_t playingTransport (const TransportSettings& s, int64_t pos)
{
    clap_event_transport_t t {};
    t.header.size = sizeof (t);
    t.header.time = 0;
    t.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    t.header.type = CLAP_EVENT_TRANSPORT;
    t.header.flags = 0;
    t.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE
            | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING;

    // A host that misbehaves with a rate of 0 still sends a finite transport.
    const double seconds = s.sampleRate > 0.0 ? ((double) pos + kPositionBias) / s.sampleRate : 0.0;
    const double beats = seconds * s.tempo / 60.0;
    const double bars = std::floor (beats / s.beatsPerBar);
    const int bar = std::isfinite (bars) && std::abs (bars) < 1.0e9 ? (int) bars : 0;

    t.song_pos_seconds = toFixed (seconds, CLAP_SECTIME_FACTOR);
    t.song_pos_beats = toFixed (beats, CLAP_BEATTIME_FACTOR);
    t.tempo = s.tempo;
    t.tempo_inc = 0.0;
    t.bar_start = toFixed ((double) bar * s.beatsPerBar, CLAP_BEATTIME_FACTOR);
    t.bar_number = bar;
    t.tsig_num = (uint16_t) s.beatsPerBar;
    t.tsig_denom = 4;
    return t;
}

clap_event_transport_t playingTransport (int64_t pos, double sampleRate, double bpm)
{
    TransportSettings s;
    s.sampleRate = sampleRate;
    s.tempo = bpm;
    return playingTransport (s, pos);
}

int64_t truncatedSamplePosition (const clap_event_transport_t& t, double sampleRate)
{
    return (int64_t) ((double) t.song_pos_seconds / (double) CLAP_SECTIME_FACTOR * sampleRate);
}

int64_t roundedSamplePosition (const clap_event_transport_t& t, double sampleRate)
{
    return (int64_t) std::llround ((double) t.song_pos_seconds / (double) CLAP_SECTIME_FACTOR * sampleRate);
}
} // namespace claphost
