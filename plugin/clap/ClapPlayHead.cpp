/*
 * Turns a CLAP transport event into JUCE's PositionInfo for the slice of a host block being
 * processed. The seconds, sample and beat positions are moved forward by the slice's offset.
 * update clears the info first, so a field whose flag the host leaves out stays unset instead of
 * keeping the previous slice's value.
 */
#include "plugin/clap/ClapPlayHead.h"

#include <cmath>

namespace zqrclap
{

int64_t ClapPlayHead::secondsTimelineToSamples (clap_sectime seconds, double sampleRate)
{
    // long double keeps 64 bits of mantissa, so the fixed-point value converts exactly.
    const auto samples = (long double) seconds * (long double) sampleRate / (long double) CLAP_SECTIME_FACTOR;
    // llround rounds to the nearest integer, with halves going away from zero, so every caller
    // gets the same sample for the same transport.
    return (int64_t) std::llround (samples);
}

void ClapPlayHead::update (const clap_event_transport_t* t, double sampleRate, int64_t offsetSamples)
{
    info = PositionInfo();

    if (t == nullptr)
        return;

    const auto flags = t->flags;
    info.setIsPlaying ((flags & CLAP_TRANSPORT_IS_PLAYING) != 0);
    info.setIsRecording ((flags & CLAP_TRANSPORT_IS_RECORDING) != 0);
    info.setIsLooping ((flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) != 0);

    // A rate of zero or less falls back to 48000, so the offset division never divides by zero.
    const auto rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    const auto offsetSeconds = (double) offsetSamples / rate;

    if ((flags & CLAP_TRANSPORT_HAS_TEMPO) != 0 && std::isfinite (t->tempo) && t->tempo > 0.0)
        info.setBpm (t->tempo);

    if ((flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) != 0 && t->tsig_num > 0 && t->tsig_denom > 0)
        info.setTimeSignature (TimeSignature { (int) t->tsig_num, (int) t->tsig_denom });

    if ((flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) != 0)
    {
        // The host position is converted first and the offset is added after. For example, 2 s at
        // 48000 Hz with an offset of 256 gives 96256.
        const auto samples = secondsTimelineToSamples (t->song_pos_seconds, rate) + offsetSamples;
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) t->song_pos_seconds / (double) CLAP_SECTIME_FACTOR + offsetSeconds);
    }

    if ((flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) != 0)
    {
        auto ppq = (double) t->song_pos_beats / (double) CLAP_BEATTIME_FACTOR;
        // Beats advance only if a tempo was accepted above. At 120 bpm, an offset of 0.01 s adds
        // 0.02 beats.
        if (auto bpm = info.getBpm())
            ppq += offsetSeconds * *bpm / 60.0;

        info.setPpqPosition (ppq);
        // The bar start and the bar number stay at the host's values, without the slice offset.
        info.setPpqPositionOfLastBarStart ((double) t->bar_start / (double) CLAP_BEATTIME_FACTOR);
        info.setBarCount (t->bar_number);

        // Loop points are set only when the loop flag is on, even though the beat timeline always
        // carries them.
        if (info.getIsLooping())
            info.setLoopPoints (LoopPoints { (double) t->loop_start_beats / (double) CLAP_BEATTIME_FACTOR,
                                             (double) t->loop_end_beats / (double) CLAP_BEATTIME_FACTOR });
    }
}

}
