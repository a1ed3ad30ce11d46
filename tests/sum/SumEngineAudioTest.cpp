// What the Sum's engine computes from its Sends beyond the decision itself: the compressor
// record it runs with, release sync, Send weights, Bus level and activity, the joint
// compressor's phase and collapse, and the block-rate meters.
#include "SumRig.h"
#include "dsp/ZQRBandCompressorSample.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sumtest;

namespace
{
constexpr int kBlock = 256;

using Level = std::function<float (int64_t position)>;

// Publishes the same value on both channels for every position of the block.
void publishLevel (FakeSend& send, const Level& level, int64_t position, int count)
{
    std::vector<float> v ((size_t) count);
    for (int i = 0; i < count; ++i)
        v[(size_t) i] = level (position + i);
    send.publish (v.data(), v.data(), count, position);
}

Level steady (float amplitude)
{
    return [amplitude] (int64_t p) { return tone (p, amplitude); };
}

// Runs `blocks` blocks from `first`, publishing every Send's audio for the block the Sum reads.
void runBlocks (SumRig& rig, std::vector<std::pair<FakeSend*, Level>> sends, int first, int blocks)
{
    for (int k = first; k < first + blocks; ++k)
    {
        const int64_t pos = (int64_t) k * rig.block;
        for (auto& [send, level] : sends)
            publishLevel (*send, level, pos, rig.block);
        rig.run (pos);
    }
}

std::vector<float> decisionOver (SumRig& rig, FakeSend& send, const Level& level, int blocks)
{
    std::vector<float> all;
    for (int k = 0; k < blocks; ++k)
    {
        const int64_t pos = (int64_t) k * rig.block;
        publishLevel (send, level, pos, rig.block);
        rig.run (pos);
        if (k >= 2)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto d = readDecision (rig.slot(), ch, rig.block, pos - 2 * rig.block);
                all.insert (all.end(), d.begin(), d.end());
            }
    }
    return all;
}
} // namespace

TEST (SumEngineRecord, DistributionAndGlobalDetectorFiltersReachTheCompressors)
{
    struct Case
    {
        float dist, hpf, lpf;
        bool adaptive;
    };
    const Case cases[] = {
        { 1.0f, 200.0f, 2000.0f, true },
        { 0.0f, 20.0f, 20000.0f, false },
        { 2.0f, 1500.0f, 300.0f, false },
        { 3.0f, 35.0f, 12000.0f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dist);
        SumRig rig (kBlock);
        rig.set ("dist", c.dist);
        rig.set ("globaldethpf", c.hpf);
        rig.set ("globaldetlpf", c.lpf);
        rig.run (0);
        const auto& record = rig.sum->getCompressorParams();
        EXPECT_EQ (record.adaptive, c.adaptive);
        EXPECT_FLOAT_EQ (record.hpfHz, c.hpf);
        EXPECT_FLOAT_EQ (record.lpfHz, c.lpf);
    }
}

TEST (SumEngineRecord, ReleaseSyncCoversEveryDivision)
{
    // 120 BPM: a quarter note lasts 500 ms.
    const float expectedMs[] = { 62.5f, 125.0f, 500.0f / 3.0f, 250.0f, 1000.0f / 3.0f, 500.0f };
    const char* names[] = { "1/32", "1/16", "1/8T", "1/8", "1/4T", "1/4" };
    for (int division = 1; division <= 6; ++division)
    {
        SCOPED_TRACE (names[division - 1]);
        SumRig rig (kBlock);
        rig.set ("releasesync", (float) division);
        EXPECT_EQ (rig.sum->apvts.getParameter ("releasesync")->getCurrentValueAsText(), names[division - 1]);
        rig.run (0, true, 120.0);
        EXPECT_NEAR (rig.params()[8], expectedMs[division - 1], 1.0e-3f);
        EXPECT_NEAR (rig.sum->getCompressorParams().releaseMs, expectedMs[division - 1], 1.0e-3f);
    }
}

TEST (SumEngineWeights, OutOfRangeSendToSumValuesAreClamped)
{
    // p[5] is 1 - weight: below 0 the Send drives with full weight, above 1 not at all.
    const Level loud = steady (0.9f);
    auto decisionFor = [&] (float p5)
    {
        SumRig rig (kBlock);
        FakeSend send (3, 0, 11);
        send.params[5] = p5;
        send.write();
        return decisionOver (rig, send, loud, 20);
    };
    const auto fullWeight = decisionFor (0.0f);
    ASSERT_GT (*std::max_element (fullWeight.begin(), fullWeight.end()), 3.0f);

    EXPECT_EQ (decisionFor (-0.5f), fullWeight);
    EXPECT_EQ (decisionFor (-1.0e9f), fullWeight);
    for (float p5 : { 1.5f, 3.0f })
    {
        const auto none = decisionFor (p5);
        EXPECT_EQ (*std::max_element (none.begin(), none.end()), 0.0f) << p5;
    }
    const auto half = decisionFor (0.5f);
    EXPECT_GT (*std::max_element (half.begin(), half.end()), 0.0f);
    EXPECT_NE (half, fullWeight);
}

TEST (SumEngineLevels, BusLevelLeavesOutSendsBelowMinusSixtyAndActivityStillCounts)
{
    struct Case
    {
        const char* what;
        std::vector<float> levelsDb;   // one Send each
        std::vector<int> ownJudgement; // -1: no marker (level decides), 0 / 1: the Send's own p[3]
        float expectedBusLevelDb;
        int expectedActive;
    };
    const Case cases[] = {
        { "one Send above, one below the floor", { -20.0f, -70.0f }, { -1, -1 }, -20.0f, 1 },
        { "two above", { -20.0f, -50.0f }, { -1, -1 }, -35.0f, 2 },
        { "quiet Send judging itself active", { -30.0f, -80.0f }, { -1, 1 }, -30.0f, 2 },
        { "only Sends below the floor", { -65.0f, -80.0f }, { -1, -1 }, 0.0f, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SumRig rig (kBlock);
        rig.set ("threshold", -60.0f);
        std::vector<std::unique_ptr<FakeSend>> sends;
        std::vector<std::pair<FakeSend*, Level>> driven;
        for (size_t i = 0; i < c.levelsDb.size(); ++i)
        {
            const int judgement = c.ownJudgement[i];
            sends.push_back (std::make_unique<FakeSend> (3 + (int) i, 0, judgement < 0 ? 0 : 40 + (int) i));
            sends.back()->params[3] = judgement > 0 ? 1.0f : 0.0f;
            sends.back()->write();
            const float amplitude = dbToGain (c.levelsDb[i]);
            driven.push_back ({ sends.back().get(), [amplitude] (int64_t) { return amplitude; } });
        }
        runBlocks (rig, driven, 0, 60);
        EXPECT_NEAR (rig.params()[12], c.expectedBusLevelDb, 0.05f);
        EXPECT_EQ (rig.params()[2], (float) c.expectedActive);
    }
}

TEST (SumEngineLevels, MeterAttacksWithFiveMillisecondsAndAMissedSendDecaysWithTheRelease)
{
    SumRig rig (kBlock);
    FakeSend send (3, 0, 21);
    send.params[2] = 6.0f;
    send.write();
    // Silent up to position 1024, then a steady 0.5; the Sum reads two blocks behind.
    const Level step = [] (int64_t p) { return p < 1024 ? 0.0f : 0.5f; };
    runBlocks (rig, { { &send, step } }, 0, 6);
    ASSERT_EQ (rig.sum->slotLevelDb[3].load(), -100.0f);

    // The first block of 0.5: the envelope covers 1 - exp(-256 / 240) of the way.
    runBlocks (rig, { { &send, step } }, 6, 1);
    const float attack = 1.0f - std::exp (-256.0f / 240.0f);
    EXPECT_NEAR (rig.sum->slotLevelDb[3].load(), 20.0f * std::log10 (0.5f * attack), 0.01f);
    EXPECT_NEAR (rig.sum->sumInputLevelDb.load(), 20.0f * std::log10 (0.5f * attack), 0.01f);

    runBlocks (rig, { { &send, step } }, 7, 38); // the last block published is block 44
    rig.run (45 * kBlock);
    rig.run (46 * kBlock);
    ASSERT_NEAR (rig.sum->slotLevelDb[3].load(), 20.0f * std::log10 (0.5f), 0.01f);
    ASSERT_FLOAT_EQ (rig.sum->slotSendGrDb[3].load(), 6.0f);

    // From block 47 the window is missing: each missed block keeps exp(-256 / 19200) of level
    // and reduction.
    for (int missed = 1; missed <= 10; ++missed)
    {
        rig.run ((int64_t) (46 + missed) * kBlock);
        const float kept = std::exp (-256.0f * (float) missed / 19200.0f);
        ASSERT_NEAR (rig.sum->slotLevelDb[3].load(), 20.0f * std::log10 (0.5f * kept), 0.01f) << missed;
        ASSERT_NEAR (rig.sum->slotSendGrDb[3].load(), 6.0f * kept, 1.0e-3f) << missed;
    }
    EXPECT_EQ (rig.params()[2], 0.0f) << "a Send not read is not active";
}

TEST (SumEnginePhase, AttackReleaseOverThresholdAndCollapseAsTheJointCompressorRuns)
{
    SumRig rig (kBlock);
    rig.set ("threshold", -30.0f);
    rig.set ("ratio", 10.0f);
    rig.set ("knee", 0.0f);
    rig.set ("attack", 1.0f);
    rig.set ("release", 50.0f);
    rig.set ("collapse", 100.0f);
    FakeSend send (3, 0, 31);

    // Silence, a loud stretch, then quiet below the threshold, changing inside blocks.
    auto level = [] (int64_t p) { return p < 20 * kBlock + 200 ? 0.0f : (p < 60 * kBlock + 100 ? 0.5f : 0.01f); };
    ZQRBandCompressor reference;
    reference.prepare (48000.0);

    struct Seen
    {
        bool attacking = false, releasing = false, over = false;
    };
    std::vector<Seen> seen;
    float largestCollapse = 0.0f;
    for (int k = 0; k < 100; ++k)
    {
        const int64_t pos = (int64_t) k * kBlock;
        publishLevel (send, level, pos, kBlock);
        rig.run (pos);
        reference.setParams (rig.sum->getCompressorParams());

        // The joint compressor ran over the window two blocks back; its largest collapse is published.
        float collapseMax = 0.0f;
        for (int i = 0; i < kBlock; ++i)
        {
            const int64_t q = pos - 2 * kBlock + i;
            const float x = q >= 0 ? level (q) : 0.0f;
            reference.processStereoSample (x, x);
            collapseMax = std::max (collapseMax, reference.collapseDb);
        }
        ASSERT_NEAR (rig.sum->collapseDb.load(), collapseMax, 1.0e-5f) << "block " << k;
        largestCollapse = std::max (largestCollapse, collapseMax);
        seen.push_back ({ rig.sum->attacking.load(), rig.sum->releasing.load(), rig.sum->overThreshold.load() });
    }

    // Block 22 reads the last 56 samples of its window loud, block 62 the first 100.
    EXPECT_FALSE (seen[21].over);
    EXPECT_TRUE (seen[22].attacking);
    EXPECT_FALSE (seen[22].releasing);
    EXPECT_TRUE (seen[22].over);
    EXPECT_FALSE (seen[61].attacking) << "settled";
    EXPECT_FALSE (seen[61].releasing) << "settled";
    EXPECT_TRUE (seen[61].over);
    EXPECT_TRUE (seen[62].over) << "over the threshold for part of the block";
    EXPECT_TRUE (seen[62].releasing);
    EXPECT_FALSE (seen[62].attacking);
    EXPECT_FALSE (seen[63].over);
    EXPECT_TRUE (seen[63].releasing);
    EXPECT_GT (largestCollapse, 3.0f) << "the jump did collapse";
}
