// A CLAP transport as JUCE's play head, for a slice that may start inside the host's block.

#include "plugin/clap/ClapPlayHead.h"

#include <gtest/gtest.h>

using zqrclap::ClapPlayHead;

namespace
{
// 120 bpm in 7/8 at 2 s (4 beats, bar 1 starting at beat 3.5), looping beats 2 .. 6.
clap_event_transport_t fullTransport()
{
    // Zero-initialised first, so any field not set below, including the header's time and flags,
    // starts at zero.
    clap_event_transport_t t {};
    t.header = { sizeof (t), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    t.flags = CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_IS_LOOP_ACTIVE | CLAP_TRANSPORT_HAS_TEMPO
              | CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_BEATS_TIMELINE;
    t.tempo = 120.0;
    t.tsig_num = 7;
    t.tsig_denom = 8;
    // CLAP carries positions as fixed-point integers, seconds scaled by CLAP_SECTIME_FACTOR and
    // beats by CLAP_BEATTIME_FACTOR, so 2 s and 4 beats are plain integer products.
    t.song_pos_seconds = 2 * CLAP_SECTIME_FACTOR;
    t.song_pos_beats = 4 * CLAP_BEATTIME_FACTOR;
    // 3.5 beats is not a whole number, so it is scaled in double and then cut to the integer beat
    // time.
    t.bar_start = (clap_beattime) (3.5 * (double) CLAP_BEATTIME_FACTOR);
    t.bar_number = 1;
    t.loop_start_beats = 2 * CLAP_BEATTIME_FACTOR;
    t.loop_end_beats = 6 * CLAP_BEATTIME_FACTOR;
    return t;
}
} // namespace

// Every field a host sets arrives, moved to the slice's start: 24000 samples at 48 kHz are
// half a second, one beat at 120 bpm.
TEST (ClapPlayHead, SliceInsideTheBlockSeesTheTransportMovedToItsStart)
{
    const auto t = fullTransport();
    // Offset 0 checks the block start itself; 24000 checks a slice starting half a second into the
    // block.
    for (const int64_t offset : { 0, 24000 })
    {
        SCOPED_TRACE (offset);
        ClapPlayHead head;
        // The head gets the block's transport, the sample rate and the slice's offset in samples
        // from the block start.
        head.update (&t, 48000.0, offset);
        const auto info = *head.getPosition();

        EXPECT_TRUE (info.getIsPlaying());
        EXPECT_FALSE (info.getIsRecording());
        EXPECT_TRUE (info.getIsLooping());
        // 2 s at 48 kHz is 96000 samples, so offset 24000 expects 120000.
        EXPECT_EQ (*info.getTimeInSamples(), 96000 + offset);
        EXPECT_DOUBLE_EQ (*info.getTimeInSeconds(), 2.0 + (double) offset / 48000.0);
        // At 120 bpm a beat lasts 24000 samples at 48 kHz, so offset 24000 expects ppq 5.0.
        EXPECT_DOUBLE_EQ (*info.getPpqPosition(), 4.0 + (double) offset / 24000.0);
        // Bar start, bar count, tempo, signature and loop points are expected to be the same for
        // both offsets.
        EXPECT_DOUBLE_EQ (*info.getPpqPositionOfLastBarStart(), 3.5);
        EXPECT_EQ (*info.getBarCount(), 1);
        EXPECT_DOUBLE_EQ (*info.getBpm(), 120.0);
        EXPECT_EQ (info.getTimeSignature()->numerator, 7);
        EXPECT_EQ (info.getTimeSignature()->denominator, 8);
        EXPECT_DOUBLE_EQ (info.getLoopPoints()->ppqStart, 2.0);
        EXPECT_DOUBLE_EQ (info.getLoopPoints()->ppqEnd, 6.0);
    }
}

// What a host leaves out, or sends unusable, stays unknown rather than becoming a value.
TEST (ClapPlayHead, MissingOrUnusableFieldsStayUnknown)
{
    struct Row
    {
        const char* name;
        // Each spoil lambda is captureless, so it converts to this plain function pointer and
        // breaks one thing in an otherwise full transport.
        void (*spoil) (clap_event_transport_t&);
        bool bpm, signature, seconds, beats, looping;
    };
    const Row rows[] = {
        { "no tempo flag",        [] (auto& t) { t.flags &= ~(uint32_t) CLAP_TRANSPORT_HAS_TEMPO; },           false, true,  true,  true,  true },
        { "zero tempo",           [] (auto& t) { t.tempo = 0.0; },                                               false, true,  true,  true,  true },
        { "zero denominator",     [] (auto& t) { t.tsig_denom = 0; },                                            true,  false, true,  true,  true },
        { "zero numerator",       [] (auto& t) { t.tsig_num = 0; },                                              true,  false, true,  true,  true },
        { "no seconds timeline",  [] (auto& t) { t.flags &= ~(uint32_t) CLAP_TRANSPORT_HAS_SECONDS_TIMELINE; }, true,  true,  false, true,  true },
        { "no beats timeline",    [] (auto& t) { t.flags &= ~(uint32_t) CLAP_TRANSPORT_HAS_BEATS_TIMELINE; },   true,  true,  true,  false, true },
        { "loop off, recording",  [] (auto& t) { t.flags ^= CLAP_TRANSPORT_IS_LOOP_ACTIVE | CLAP_TRANSPORT_IS_RECORDING; },
                                                                                                                 true,  true,  true,  true,  false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto t = fullTransport();
        row.spoil (t);
        ClapPlayHead head;
        head.update (&t, 48000.0, 0);
        const auto info = *head.getPosition();
        EXPECT_EQ (info.getBpm().hasValue(), row.bpm);
        EXPECT_EQ (info.getTimeSignature().hasValue(), row.signature);
        // Time in samples is expected only when the seconds timeline is present.
        EXPECT_EQ (info.getTimeInSamples().hasValue(), row.seconds);
        EXPECT_EQ (info.getPpqPosition().hasValue(), row.beats);
        EXPECT_EQ (info.getIsLooping(), row.looping);
        // Recording is expected to be the opposite of looping because only the last row flips
        // both.
        EXPECT_EQ (info.getIsRecording(), ! row.looping);
        // Loop points need both the active loop and the beats timeline, so the "no beats timeline"
        // row expects none.
        EXPECT_EQ (info.getLoopPoints().hasValue(), row.looping && row.beats);
    }

    // A block without a transport forgets the previous one.
    ClapPlayHead head;
    const auto t = fullTransport();
    head.update (&t, 48000.0, 0);
    // A later block with nullptr must clear playing and position.
    head.update (nullptr, 48000.0, 0);
    EXPECT_FALSE (head.getPosition()->getIsPlaying());
    EXPECT_FALSE (head.getPosition()->getTimeInSamples().hasValue());
}
