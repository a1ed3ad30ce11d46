/*
 * Tests for the Sum engine, driven through a SumRig and FakeSend slots. Each test publishes Send
 * audio block by block, runs the Sum at that position and reads back what it published: the
 * per-sample decision two blocks behind, the slot values from rig.params(), and the atomics the
 * engine exposes for its meters and monitoring. The ReferenceTrio rebuilds the expected decision
 * sample by sample from the same compressor class, so decision tests compare exact numbers. Each
 * test must publish a block's audio before running the Sum at that position, because the Sum reads
 * that audio two blocks later.
 */
#include "SumRig.h"
#include "bridge/SlotConventions.h"
#include "dsp/ZQRBandCompressorSample.h"
#include "sum/SumSettings.h"

#include <gtest/gtest.h>

using namespace sumtest;

namespace
{
constexpr int kBlock = 256;

// The joint compressor trio run independently over a detector signal, blended by LR Link.
struct ReferenceTrio
{
    // Left, right and linked all start from the same Params. Any change to the engine's compressor
    // settings has to be passed in here, or the reference drifts.
    explicit ReferenceTrio (ZQRBandCompressor::Params p = {})
    {
        for (auto* c : { &left, &right, &linked })
        {
            c->prepare (48000.0);
            c->setParams (p);
        }
    }
    // Must be called once per sample, in timeline order, since each compressor keeps its envelope
    // between calls. Left and right see one channel on both inputs; linked sees the real stereo
    // pair.
    void step (float xL, float xR, float link, float& dL, float& dR)
    {
        const float uL = left.processStereoSample (xL, xL);
        const float uR = right.processStereoSample (xR, xR);
        const float g = linked.processStereoSample (xL, xR);
        // Linear blend from the side's own reduction toward the linked one, clamped to 0..120 dB.
        // For example uL = 2, g = 6 and link = 0.5 give dL = 4; link = 0 keeps uL alone.
        dL = std::clamp (uL + (g - uL) * link, 0.0f, 120.0f);
        dR = std::clamp (uR + (g - uR) * link, 0.0f, 120.0f);
    }
    ZQRBandCompressor left, right, linked;
};

// Right uses a different third argument to tone, so the two channels carry different signals.
struct Signal
{
    float amplitudeLeft = 0.5f, amplitudeRight = 0.5f;
    float left (int64_t p) const { return tone (p, amplitudeLeft); }
    float right (int64_t p) const { return tone (p, amplitudeRight, 1511.0); }
};

// Fills both channels for positions position .. position + count - 1 and publishes them with that
// start position.
void publishBlock (FakeSend& send, const Signal& signal, int64_t position, int count)
{
    std::vector<float> l ((size_t) count), r ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        l[(size_t) i] = signal.left (position + i);
        r[(size_t) i] = signal.right (position + i);
    }
    send.publish (l.data(), r.data(), count, position);
}

// The largest difference between the Sum's published decision of the block at `position`
// and the reference fed with `detectorL/R` for the same window.
template <typename DetectorL, typename DetectorR>
float referenceMismatch (const SumRig& rig, ReferenceTrio& ref, int64_t position, float link, DetectorL dl, DetectorR dr)
{
    // The Sum writes its decision for the window two rig blocks behind the run position, so the
    // comparison uses the same offset.
    const int64_t readPos = position - 2 * rig.block;
    const auto gotL = readPos >= 0 ? readDecision (rig.slot(), 0, rig.block, readPos) : std::vector<float>();
    const auto gotR = readPos >= 0 ? readDecision (rig.slot(), 1, rig.block, readPos) : std::vector<float>();
    float worst = 0.0f;
    for (int i = 0; i < rig.block; ++i)
    {
        float eL, eR;
        // Before the timeline reaches zero the reference still steps on silence. This keeps its
        // sample count aligned with the Sum's, which also runs over those empty windows.
        const bool timeline = readPos >= 0;
        ref.step (timeline ? dl (readPos + i) : 0.0f, timeline ? dr (readPos + i) : 0.0f, link, eL, eR);
        if (timeline)
        {
            // A missing decision on a valid window returns a huge mismatch, so any EXPECT_LT on
            // the result fails.
            if (gotL.empty())
                return 1.0e9f;
            worst = std::max ({ worst, std::abs (gotL[(size_t) i] - eL), std::abs (gotR[(size_t) i] - eR) });
        }
    }
    return worst;
}
} // namespace

TEST (SumEngine, DetectorIsTheWeightedSumOfTheSendsOnItsBus)
{
    SumRig rig (kBlock);
    // otherBus sits on Bus 1 and must not add to this Bus-0 detector. The third number is the
    // Send's marker; distinct values keep the Sends from being seen as twins.
    FakeSend full (3, 0, 101), half (4, 0, 102), otherBus (5, 1, 103);
    half.setWeight (0.5f);
    half.write();
    Signal s;
    ReferenceTrio ref;

    // Expected detector: full weight 1 plus half weight 0.5 gives 1.5 times the signal on each
    // channel.
    float worst = 0.0f;
    for (int k = 0; k < 40; ++k)
    {
        const int64_t pos = (int64_t) k * kBlock;
        for (auto* send : { &full, &half, &otherBus })
            publishBlock (*send, s, pos, kBlock);
        rig.run (pos);
        worst = std::max (worst, referenceMismatch (rig, ref, pos, 1.0f,
                                                    [&] (int64_t p) { return 1.5f * s.left (p); },
                                                    [&] (int64_t p) { return 1.5f * s.right (p); }));
    }
    EXPECT_LT (worst, 1.0e-5f);
    EXPECT_EQ (rig.sum->sendsOnMyBus.load(), 2);
    // Slots 3 and 4 give 8 + 16 = 24; slot 5 is on another Bus and is left out.
    EXPECT_EQ (rig.sum->sendSlotMask.load(), (1 << 3) | (1 << 4));
}

TEST (SumEngine, WeightZeroSendIsMeteredAndCountedButDoesNotDrive)
{
    struct Case
    {
        const char* what;
        // Marker 0 means the Send gives no own judgement, so activity follows its level. A nonzero
        // marker makes params[3] decide.
        bool extendedMarker;
        float ownJudgement;
        float amplitude;
        int expectedActive;
    };
    const Case cases[] = {
        { "own judgement: active", true, 1.0f, 0.5f, 1 },
        { "own judgement: idle although loud", true, 0.0f, 0.5f, 0 },
        { "no marker: loud means active", false, 0.0f, 0.5f, 1 },
        { "no marker: quiet below threshold", false, 1.0f, 0.01f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SumRig rig (kBlock);
        FakeSend send (3, 0, c.extendedMarker ? 77 : 0);
        send.setWeight (0.0f);
        send.params[3] = c.ownJudgement;
        send.write();
        Signal s { c.amplitude, c.amplitude };

        float largestDecision = 0.0f;
        for (int k = 0; k < 30; ++k)
        {
            const int64_t pos = (int64_t) k * kBlock;
            publishBlock (send, s, pos, kBlock);
            rig.run (pos);
            if (k >= 2)
                for (int ch = 0; ch < 2; ++ch)
                    for (float v : readDecision (rig.slot(), ch, kBlock, pos - 2 * kBlock))
                        largestDecision = std::max (largestDecision, v);
        }
        // Weight zero must never drive the decision, even when the Send is loud and counted as
        // active.
        EXPECT_EQ (largestDecision, 0.0f);
        // A steady tone of amplitude 0.5 should meter near 20 log10(0.5), about -6 dB.
        EXPECT_NEAR (rig.sum->slotLevelDb[3].load(), 20.0f * std::log10 (c.amplitude), 0.5f);
        EXPECT_EQ (rig.sum->sendsOnMyBus.load(), 1);
        EXPECT_EQ (rig.params()[2], (float) c.expectedActive);
    }
}

TEST (SumEngine, LowerTwinOfACopiedSendIsIgnoredForOneAndAHalfSeconds)
{
    SumRig rig (512);
    // lower and upper share marker 4242, so the lower slot is treated as a copy of the upper one;
    // unrelated has its own marker and is always counted.
    FakeSend lower (2, 0, 4242), upper (7, 0, 4242), unrelated (9, 0, 17);
    Signal s;
    // 72000 / 512 = 140 in integer division, so the lower twin joins the count from block 140 on.
    const int suppressedBlocks = 72000 / 512;   // 1.5 s at 48 kHz, counted in host blocks

    for (int k = 0; k <= suppressedBlocks + 1; ++k)
    {
        const int64_t pos = (int64_t) k * 512;
        for (auto* send : { &lower, &upper, &unrelated })
            publishBlock (*send, s, pos, 512);
        rig.run (pos);
        const bool lowerCounted = k >= suppressedBlocks;
        ASSERT_EQ ((rig.sum->sendSlotMask.load() & (1 << 2)) != 0, lowerCounted) << "block " << k;
        ASSERT_EQ (rig.sum->sendsOnMyBus.load(), lowerCounted ? 3 : 2) << "block " << k;
        ASSERT_EQ (rig.sum->sendsPerBus[0].load(), lowerCounted ? 3 : 2) << "block " << k;
    }
    EXPECT_NE (rig.sum->sendSlotMask.load() & (1 << 7), 0);

    // Once the copy is gone the counter starts afresh for the next one.
    upper.params[0] = 0.0f;
    upper.write();
    rig.run (1000000);
    upper.params[0] = 1.0f;
    upper.write();
    rig.run (1000512);
    EXPECT_EQ (rig.sum->sendSlotMask.load() & (1 << 2), 0);
}

TEST (SumEngine, MixNullAndBypassInTheSlotValues)
{
    struct Case
    {
        bool bypass, nullTest;
        float mix, expectedP3;
    };
    // expectedP3 is mix / 100, plus 2 when the null test is on, and 0 under bypass. So 60 % with
    // null gives 0.6 + 2 = 2.6.
    const Case cases[] = {
        { false, false, 100.0f, 1.0f }, { false, true, 60.0f, 2.6f }, { false, false, 0.0f, 0.0f },
        { true, true, 60.0f, 0.0f },    { true, false, 100.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SumRig rig (kBlock);
        FakeSend send (3, 0, 5);
        rig.set ("bypass", c.bypass ? 1.0f : 0.0f);
        rig.set ("null", c.nullTest ? 1.0f : 0.0f);
        rig.set ("mix", c.mix);
        Signal loud { 0.9f, 0.9f };

        float largestDecision = 0.0f;
        for (int k = 0; k < 20; ++k)
        {
            const int64_t pos = (int64_t) k * kBlock;
            publishBlock (send, loud, pos, kBlock);
            rig.run (pos);
            if (k >= 2)
                for (int ch = 0; ch < 2; ++ch)
                    for (float v : readDecision (rig.slot(), ch, kBlock, pos - 2 * kBlock))
                        largestDecision = std::max (largestDecision, v);
        }
        EXPECT_FLOAT_EQ (rig.params()[3], c.expectedP3) << "bypass " << c.bypass << " null " << c.nullTest;
        // Bypass must leave the decision at zero while the compressor keeps running.
        if (c.bypass)
            EXPECT_EQ (largestDecision, 0.0f);
        else
            EXPECT_GT (largestDecision, 3.0f);
        // The compressor keeps running under bypass so the meters still move.
        EXPECT_TRUE (rig.sum->overThreshold.load());
    }
}

TEST (SumEngine, ReleaseSyncFollowsTheHostTempo)
{
    struct Case
    {
        int division;
        juce::Optional<double> bpm;
        float knob, expectedMs;
    };
    // A quarter note lasts 60000 / BPM ms. 1/8 at 120 BPM is 500 / 2 = 250 ms; 1/8T at 90 BPM is
    // 666.7 / 3 ≈ 222.2 ms.
    const Case cases[] = {
        { 4, 120.0, 200.0f, 250.0f },          // 1/8 at 120 BPM
        { 4, {}, 300.0f, 300.0f },             // no tempo: the knob
        { 4, 1.0, 300.0f, 300.0f },            // a tempo of 1 BPM is not usable
        { 0, 120.0, 300.0f, 300.0f },          // sync off
        { 1, 120.0, 200.0f, 62.5f },           // 1/32
        { 3, 90.0, 200.0f, 60000.0f / 90.0f / 3.0f }, // 1/8T
        { 6, 60.0, 200.0f, 1000.0f },          // 1/4
    };
    for (const auto& c : cases)
    {
        SumRig rig (kBlock);
        rig.set ("releasesync", (float) c.division);
        rig.set ("release", c.knob);
        rig.run (0, true, c.bpm);
        EXPECT_NEAR (rig.params()[8], c.expectedMs, 1.0e-3f) << "division " << c.division;
        EXPECT_NEAR (rig.sum->getCompressorParams().releaseMs, c.expectedMs, 1.0e-3f) << "division " << c.division;
    }
}

TEST (SumEngine, LinkZeroKeepsEachSideOnItsOwnDetector)
{
    for (float link : { 0.0f, 100.0f })
    {
        SCOPED_TRACE (link);
        SumRig rig (kBlock);
        rig.set ("stereolink", link);
        // Without this the link would ramp from its default, and the reference, which assumes a
        // fixed link, would not match.
        rig.sum->prepareToPlay (48000.0, kBlock);   // snaps the link to its value
        FakeSend a (3, 0, 1), b (4, 0, 2);
        // Both Sends carry only a left signal, so the detector is 2 times left and 0 on the right.
        // Any right-side reduction can only come through the link.
        Signal leftOnly { 0.7f, 0.0f };
        ReferenceTrio ref;

        float worst = 0.0f, largestRight = 0.0f;
        for (int k = 0; k < 30; ++k)
        {
            const int64_t pos = (int64_t) k * kBlock;
            publishBlock (a, leftOnly, pos, kBlock);
            publishBlock (b, leftOnly, pos, kBlock);
            rig.run (pos);
            worst = std::max (worst, referenceMismatch (rig, ref, pos, link / 100.0f,
                                                        [&] (int64_t p) { return 2.0f * leftOnly.left (p); },
                                                        [] (int64_t) { return 0.0f; }));
            if (k >= 2)
                for (float v : readDecision (rig.slot(), 1, kBlock, pos - 2 * kBlock))
                    largestRight = std::max (largestRight, v);
        }
        EXPECT_LT (worst, 1.0e-5f);
        // With link 0 the right side keeps its own silent detector; with link 100 it takes the
        // linked reduction.
        if (link == 0.0f)
            EXPECT_EQ (largestRight, 0.0f);
        else
            EXPECT_GT (largestRight, 3.0f);
    }
}

TEST (SumEngine, LinkChangeRampsOverTenMilliseconds)
{
    SumRig rig (kBlock);
    FakeSend a (3, 0, 1);
    Signal leftOnly { 0.7f, 0.0f };
    // Twenty blocks at the default link settle the compressors before the link changes.
    for (int k = 0; k < 20; ++k)
    {
        publishBlock (a, leftOnly, (int64_t) k * kBlock, kBlock);
        rig.run ((int64_t) k * kBlock);
    }
    rig.set ("stereolink", 0.0f);
    std::vector<float> right;
    for (int k = 20; k < 24; ++k)
    {
        publishBlock (a, leftOnly, (int64_t) k * kBlock, kBlock);
        rig.run ((int64_t) k * kBlock);
        // The window two blocks back is the first one the Sum processes after the change, so
        // right[0] is the first ramped sample.
        auto window = readDecision (rig.slot(), 1, kBlock, (int64_t) (k - 2) * kBlock);
        right.insert (right.end(), window.begin(), window.end());
    }
    // 480 steps at 48 kHz: still mostly linked after 100 samples, fully own detector after 480.
    EXPECT_GT (right[100], 1.0f);
    EXPECT_GT (right[100], right[400]);
    for (size_t i = 480; i < right.size(); ++i)
        ASSERT_EQ (right[i], 0.0f) << i;
}

TEST (SumEngine, StoppedTransportPublishesSettingsButNoDecision)
{
    SumRig rig (kBlock);
    FakeSend send (3, 0, 9);
    send.params[2] = 6.0f;
    send.write();
    Signal s;
    for (int k = 0; k < 6; ++k)
    {
        publishBlock (send, s, (int64_t) k * kBlock, kBlock);
        rig.run ((int64_t) k * kBlock);
    }
    int64_t endWhilePlaying = 0;
    ASSERT_TRUE (audiobridge::getSlotWriteEnd (rig.slot(), &endWhilePlaying));
    // Six runs end at position 5 * 256; the window read two blocks behind ends at 4 * 256.
    EXPECT_EQ (endWhilePlaying, 4 * kBlock);
    EXPECT_TRUE (rig.sum->timelineValid.load());
    EXPECT_FLOAT_EQ (rig.sum->sendGrDb[0].load(), 6.0f);

    for (bool withPlayHead : { true, false })
    {
        // Each pass sets a new threshold so the check below proves the slot values were published
        // on this stopped run.
        rig.set ("threshold", withPlayHead ? -25.0f : -26.0f);
        // The play head reports a position but not playing. The second pass also makes the play
        // head unavailable.
        rig.head.set (6 * kBlock, false);
        rig.head.available = withPlayHead;
        rig.sum->processBlock (rig.ownInput, rig.midi);

        int64_t end = 0;
        ASSERT_TRUE (audiobridge::getSlotWriteEnd (rig.slot(), &end));
        // No new decision is written while stopped, so the write end stays where playback left it.
        EXPECT_EQ (end, endWhilePlaying);
        EXPECT_FLOAT_EQ (rig.params()[4], withPlayHead ? -25.0f : -26.0f);
        EXPECT_FALSE (rig.sum->timelineValid.load());
        EXPECT_EQ (rig.sum->sendsOnMyBus.load(), 1);
        // With the transport stopped the reported reduction is 0 although the Send still asks for
        // 6 dB.
        EXPECT_EQ (rig.sum->sendGrDb[0].load(), 0.0f);
    }
    // Held per-slot values decay while the Send is not read.
    EXPECT_LT (rig.sum->slotSendGrDb[3].load(), 6.0f);
    EXPECT_GT (rig.sum->slotSendGrDb[3].load(), 0.0f);
}

TEST (SumEngine, ReportedReductionsAndLevelsPerSlot)
{
    SumRig rig (kBlock);
    FakeSend a (3, 0, 1), b (6, 0, 2);
    a.params[2] = 3.0f;
    a.params[4] = 5.0f;
    b.params[2] = 4.0f;
    b.params[4] = 1.0f;
    a.write();
    b.write();
    Signal quiet { 0.1f, 0.1f }, loud { 0.5f, 0.5f };
    for (int k = 0; k < 200; ++k)
    {
        publishBlock (a, quiet, (int64_t) k * kBlock, kBlock);
        publishBlock (b, loud, (int64_t) k * kBlock, kBlock);
        rig.run ((int64_t) k * kBlock);
    }
    // The reports are maxima across Sends: max(3, 4) = 4 for params[2] and max(5, 1) = 5 for
    // params[4].
    EXPECT_FLOAT_EQ (rig.sum->sendGrDb[0].load(), 4.0f);
    EXPECT_FLOAT_EQ (rig.sum->sendGrDb[1].load(), 5.0f);
    EXPECT_FLOAT_EQ (rig.sum->slotSendGrDb[3].load(), 3.0f);
    EXPECT_FLOAT_EQ (rig.sum->slotSendGrDb[6].load(), 4.0f);
    // Amplitude 0.1 gives 20 log10(0.1) = -20 dB and 0.5 gives -6.02 dB. The Sum input level
    // matches the louder Send rather than their sum.
    EXPECT_NEAR (rig.sum->slotLevelDb[3].load(), -20.0f, 0.3f);
    EXPECT_NEAR (rig.sum->slotLevelDb[6].load(), -6.02f, 0.3f);
    EXPECT_NEAR (rig.sum->sumInputLevelDb.load(), -6.02f, 0.3f);
    // Bus reference level: the mean of the Send levels above −60 dB.
    EXPECT_NEAR (rig.params()[12], (-20.0f - 6.02f) / 2.0f, 0.3f);
}

TEST (SumEngine, UntrustedBridgeValuesNeverReachTheDecision)
{
    SumRig rig (kBlock);
    FakeSend send (3, 0, 1);
    // A NaN Bus is read as Bus 0, and a NaN weight as full weight, so this Send still drives the
    // Sum.
    send.params[1] = std::numeric_limits<float>::quiet_NaN();   // Bus 0
    send.params[2] = std::numeric_limits<float>::infinity();
    send.params[4] = -7.0f;
    send.params[5] = std::numeric_limits<float>::quiet_NaN();   // full weight
    send.write();

    float worst = 0.0f;
    for (int k = 0; k < 20; ++k)
    {
        std::vector<float> l ((size_t) kBlock, 0.8f), r ((size_t) kBlock, 0.8f);
        l[7] = std::numeric_limits<float>::quiet_NaN();
        r[9] = std::numeric_limits<float>::infinity();
        send.publish (l.data(), r.data(), kBlock, (int64_t) k * kBlock);
        rig.run ((int64_t) k * kBlock);
        if (k >= 2)
            for (int ch = 0; ch < 2; ++ch)
                for (float v : readDecision (rig.slot(), ch, kBlock, (int64_t) (k - 2) * kBlock))
                {
                    ASSERT_TRUE (std::isfinite (v));
                    worst = std::max (worst, v);
                }
    }
    EXPECT_GT (worst, 3.0f) << "the finite samples still drive the detector";
    EXPECT_EQ (rig.sum->sendsOnMyBus.load(), 1);
    // Infinite and negative reported reductions are both dropped, leaving the reports at 0.
    EXPECT_EQ (rig.sum->sendGrDb[0].load(), 0.0f);
    EXPECT_EQ (rig.sum->sendGrDb[1].load(), 0.0f);
    EXPECT_TRUE (std::isfinite (rig.sum->slotLevelDb[3].load()));
}

// A non-finite sample of a Send's audio counts as silence: the decision and the Send's metered
// level are the ones a zero there gives, bit for bit, and the other Send on the Bus still counts
// at that sample. The block of 250 puts one bad sample inside the four-sample groups and one in
// the tail after them.
TEST (SumEngine, NonFiniteSendSamplesCountAsSilence)
{
    // 250 = 62 × 4 + 2: index 5 falls inside a four-sample group and index 249 in the two-sample
    // tail.
    constexpr int kOddBlock = 250;
    struct Outcome
    {
        std::vector<float> decisions, levels;
        bool operator== (const Outcome& o) const { return decisions == o.decisions && levels == o.levels; }
    };
    auto outcomeWith = [] (float bad)
    {
        SumRig rig (kOddBlock);
        FakeSend faulty (3, 0, 1), clean (4, 0, 2);
        faulty.write();
        clean.write();
        Outcome outcome;
        const Signal loud { 0.8f, 0.6f };
        for (int k = 0; k < 12; ++k)
        {
            const int64_t pos = (int64_t) k * kOddBlock;
            std::vector<float> l ((size_t) kOddBlock), r ((size_t) kOddBlock);
            for (int i = 0; i < kOddBlock; ++i)
            {
                l[(size_t) i] = loud.left (pos + i);
                r[(size_t) i] = loud.right (pos + i);
            }
            clean.publish (l.data(), r.data(), kOddBlock, pos);
            // The clean copy is published before the bad samples go in, so only the faulty Send
            // carries them.
            l[5] = bad;
            r[kOddBlock - 1] = bad;
            faulty.publish (l.data(), r.data(), kOddBlock, pos);
            rig.run (pos);
            outcome.levels.push_back (rig.sum->slotLevelDb[3].load());
            if (k >= 2)
                for (int ch = 0; ch < 2; ++ch)
                    for (float v : readDecision (rig.slot(), ch, kOddBlock, pos - 2 * kOddBlock))
                        outcome.decisions.push_back (v);
        }
        return outcome;
    };

    const auto silent = outcomeWith (0.0f);
    ASSERT_FALSE (silent.decisions.empty());
    EXPECT_GT (*std::max_element (silent.decisions.begin(), silent.decisions.end()), 3.0f) << "the tone drives the detector";
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
        EXPECT_TRUE (outcomeWith (bad) == silent) << bad;
}

TEST (SumEngine, SlotValuesCarryTheSettingsAndThePackedCode)
{
    SumRig rig (kBlock);
    rig.set ("bus", 4.0f);
    rig.set ("threshold", -22.0f);
    rig.set ("ratio", 6.0f);
    rig.set ("knee", 3.0f);
    rig.set ("attack", 2.5f);
    rig.set ("release", 420.0f);
    rig.set ("autorelease", 1.0f);
    rig.set ("makeup", 4.5f);
    rig.set ("collapse", 50.0f);
    rig.set ("detector", 1.0f);
    rig.set ("dist", 2.0f);
    rig.set ("unison", 100.0f);
    rig.set ("stereolink", 50.0f);
    rig.set ("globaldethpf", 200.0f);
    rig.set ("globaldetlpf", 2000.0f);
    rig.set ("lag", 25.0f);
    rig.run (0);

    const auto P = rig.params();
    // Collapse 50 % becomes 0.5 at P[11] and the Bus level P[12] is 0 with no Send. P[2] counts no
    // active Send.
    const std::vector<float> expected = { 2.0f, 4.0f, 0.0f, 1.0f, -22.0f, 6.0f, 3.0f, 2.5f,
                                          420.0f, 1.0f, 4.5f, 0.5f, 0.0f, 1.0f, 2.0f };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (P[i], expected[i], 1.0e-5f) << "P[" << i << "]";

    // P[15] stores 5 + code × 0.999 / 2^20, so this inverts it. Four fields of 5 bits each follow.
    const long code = std::lround ((P[15] - 5.0) * 1048576.0 / 0.999);
    EXPECT_EQ (code & 31, 31);               // Cohesion 100 %
    // 0.5 × 31 = 15.5, rounded away from zero to 16.
    EXPECT_EQ ((code >> 5) & 31, 16);        // LR Link 50 %: lroundf (15.5)
    // log(200 / 20) / log(2000 / 20) = 0.5, and 0.5 × 31 rounds to 16.
    EXPECT_EQ ((code >> 10) & 31, 16);       // 200 Hz is half-way up 20..2000 Hz on a log scale
    EXPECT_EQ ((code >> 15) & 31, 16);       // 2 kHz likewise on 200..20000 Hz

    // The global slot carries the session-wide lag for its owner.
    ASSERT_TRUE (rig.sum->getOwnsGlobalSlot());
    const auto G = slotParams (15);
    // The lag of 25 is carried as 25 / 100 = 0.25.
    EXPECT_FLOAT_EQ (G[1], 0.25f);
    EXPECT_EQ (G[0], 0.0f);
}

TEST (SumEngine, PackedCodeFields)
{
    struct Case
    {
        float cohesion, link, hpf, lpf;
        int c, l, h, f;
    };
    const Case cases[] = {
        { 0.0f, 1.0f, 20.0f, 20000.0f, 0, 31, 0, 31 },
        { 1.0f, 0.0f, 2000.0f, 200.0f, 31, 0, 31, 0 },
        { 0.5f, 0.5f, 10.0f, 50000.0f, 16, 16, 0, 31 },   // out-of-range corners pin to the ends
    };
    for (const auto& c : cases)
    {
        const int code = slotconv::packSumCode (c.cohesion, c.link, c.hpf, c.lpf);
        // Each field takes 5 bits: cohesion in bits 0–4, link in 5–9, high-pass in 10–14, low-pass
        // in 15–19.
        EXPECT_EQ (code, c.c + 32 * c.l + 1024 * c.h + 32768 * c.f);
    }
}

TEST (SumEngine, LongerHostBlockIsProcessedWhole)
{
    SumRig rig (256);
    FakeSend send (3, 0, 1);
    // A 1024-sample host block is four times the rig's block of 256.
    juce::AudioBuffer<float> big (2, 1024);
    big.clear();
    rig.head.set (100000, true);
    rig.sum->processBlock (big, rig.midi);
    int64_t end = 0;
    ASSERT_TRUE (audiobridge::getSlotWriteEnd (rig.slot(), &end));
    // The window starts two rig blocks (512) behind the host position and covers all 1024 host
    // samples.
    EXPECT_EQ (end, 100000 - 512 + 1024);
}

TEST (SumMonitoring, OtherSumsControlAndFreeBus)
{
    struct Case
    {
        const char* what;
        int mySlot, myBus;
        std::vector<std::pair<int, int>> otherSums;   // slot, Bus
        bool otherSumOnBus, inControl;
        int firstFreeBus;
    };
    std::vector<std::pair<int, int>> allButBusZero;
    // Other Sums take Buses 1..15, placed on slots 0..15 without slot 3, which this Sum must
    // occupy.
    for (int bus = 1; bus < 16; ++bus)
        allButBusZero.push_back ({ bus == 15 ? 15 : bus - 1 + (bus - 1 >= 3 ? 1 : 0), bus });
    // Of two Sums on one Bus only the higher slot is in control. firstFreeBus is the lowest Bus
    // without a Sum, or -1 when none is left.
    const Case cases[] = {
        { "alone", 3, 2, {}, false, true, 0 },
        { "lower of two on Bus 2", 3, 2, { { 9, 2 } }, true, false, 0 },
        { "higher of two on Bus 2", 9, 2, { { 3, 2 } }, true, true, 0 },
        { "Sums on 0 and 3, this one on 1", 3, 1, { { 5, 0 }, { 6, 3 } }, false, true, 2 },
        { "every Bus taken", 3, 0, allButBusZero, false, true, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<std::unique_ptr<FakeSlot>> slots;
        for (const auto& [slot, bus] : c.otherSums)
            slots.push_back (std::make_unique<FakeSum> (slot, bus));
        // Filler slots below mySlot are claimed so the rig's own Sum lands on mySlot, as the
        // ASSERT_EQ checks.
        for (int filler = 0; filler < c.mySlot; ++filler)
            slots.push_back (std::make_unique<FakeSlot> (filler));   // claimed, no role
        SumRig rig (kBlock);
        ASSERT_EQ (rig.slot(), c.mySlot);
        rig.set ("bus", (float) c.myBus);
        rig.run (0);
        EXPECT_EQ (rig.sum->otherSumOnBus.load(), c.otherSumOnBus);
        EXPECT_EQ (rig.sum->inControl.load(), c.inControl);
        EXPECT_EQ (rig.sum->firstFreeBus.load(), c.firstFreeBus);
    }
}

TEST (SumMonitoring, SendsPerBusAndOnMyBus)
{
    SumRig rig (kBlock);
    rig.set ("bus", 5.0f);
    FakeSend a (4, 0, 1), b (7, 0, 2), c (11, 5, 3);
    rig.run (0, false);
    EXPECT_EQ (rig.sum->sendsOnMyBus.load(), 1);
    EXPECT_EQ (rig.sum->sendSlotMask.load(), 1 << 11);
    // a and b are on Bus 0 and c on Bus 5; only c counts toward this Sum's Bus and its mask bit
    // 11.
    const int expected[16] = { 2, 0, 0, 0, 0, 1 };
    for (int bus = 0; bus < 16; ++bus)
        EXPECT_EQ (rig.sum->sendsPerBus[bus].load(), expected[bus]) << "Bus " << bus;
}

TEST (SumMonitoring, OwnInputAboveMinusFiftyForHalfASecondIsFlagged)
{
    struct Case
    {
        float levelDb;
        bool flagged;
    };
    for (const auto& c : { Case { -40.0f, true }, Case { -55.0f, false } })
    {
        SCOPED_TRACE (c.levelDb);
        SumRig rig (512);
        const float amplitude = dbToGain (c.levelDb);
        double flaggedAt = -1.0;
        int64_t pos = 0;
        for (; pos < 2 * 48000; pos += 512)
        {
            for (int i = 0; i < 512; ++i)
                rig.ownInput.setSample (0, i, tone (pos + i, amplitude, 220.0));
            // Both channels get the same tone; before keeps a copy to prove the Sum leaves its own
            // input untouched.
            rig.ownInput.copyFrom (1, 0, rig.ownInput, 0, 0, 512);
            juce::AudioBuffer<float> before (rig.ownInput);
            rig.run (pos);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (before.getReadPointer (ch), rig.ownInput.getReadPointer (ch), 512 * sizeof (float)), 0)
                    << "the Sum never changes its own track";
            if (flaggedAt < 0.0 && rig.sum->ownInputActive.load())
                flaggedAt = (double) (pos + 512) / 48000.0;
        }
        if (! c.flagged)
        {
            EXPECT_LT (flaggedAt, 0.0);
            continue;
        }
        // The flag must rise only after about half a second above -50 dB, and within 50 ms after
        // that.
        EXPECT_GT (flaggedAt, 0.5);
        EXPECT_LT (flaggedAt, 0.55);

        // Silence: cleared once the 400 ms release takes the envelope under −50 dB.
        rig.ownInput.clear();
        double clearedAfter = -1.0;
        for (int64_t t = 0; t < 48000 && clearedAfter < 0.0; t += 512, pos += 512)
        {
            rig.run (pos);
            if (! rig.sum->ownInputActive.load())
                clearedAfter = (double) (t + 512) / 48000.0;
        }
        // After silence the flag clears between 0.3 and 0.6 s, as the envelope falls under -50 dB.
        EXPECT_GT (clearedAfter, 0.3);
        EXPECT_LT (clearedAfter, 0.6);
    }
}
