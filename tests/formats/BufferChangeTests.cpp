// The host's engine buffer changes while the session is open (CLAP and VST3 hosts re-activate,
// LV2 hosts set the new block length through the options interface): every instance reports
// four new blocks of latency and the group compresses as a session started at the new size.

#include "tests/formats/HostedTrack.h"
#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace zqrtest;

namespace
{
constexpr int64_t kPhase = 75 * 1024;      // 1.6 s at each size: the group settles
constexpr int64_t kMeasured = 24 * 1024;   // its last 0.5 s is measured
constexpr int64_t kStart = 96000;

struct PhaseResult
{
    int32_t block = 0;
    double loudDb = 0.0, quietDb = 0.0;
    bool latencyTrue = true, changeAccepted = true;
};

// A Sum and two Sends (loud, quiet) of one format on Bus 0, playing from `start` one phase at
// each block size in turn; the host changes the size between phases.
std::vector<PhaseResult> playGroup (Format format, const std::vector<int32_t>& blocks, int64_t start,
                                    const std::vector<uint8_t>& sumState)
{
    std::vector<PhaseResult> results;
    HostedTrack sum (format, kSum, blocks.front()), loud (format, kSend, blocks.front()), quiet (format, kSend, blocks.front());
    if (! (sum.ok() && loud.ok() && quiet.ok() && sum.loadState (sumState)))
        return results;

    int64_t pos = start;
    for (size_t phase = 0; phase < blocks.size(); ++phase)
    {
        const int32_t block = blocks[phase];
        PhaseResult r;
        r.block = block;
        if (phase > 0)
            for (auto* t : { &sum, &loud, &quiet })
                r.changeAccepted = t->changeBlock (block) && r.changeAccepted;

        TrackBuffers bSum (block), bLoud (block), bQuiet (block);
        group::Meter eLoud, eQuiet;
        for (const int64_t end = pos + kPhase; pos < end; pos += block)
        {
            for (int32_t i = 0; i < block; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    bLoud.in[(size_t) c][(size_t) i] = group::loud (pos + i);
                    bQuiet.in[(size_t) c][(size_t) i] = group::quiet (pos + i);
                }
            loud.process (bLoud.inPtrs, bLoud.outPtrs, block, pos);
            quiet.process (bQuiet.inPtrs, bQuiet.outPtrs, block, pos);
            sum.process (bSum.inPtrs, bSum.outPtrs, block, pos);
            for (auto* t : { &sum, &loud, &quiet })
                r.latencyTrue = r.latencyTrue && t->latency() == 4u * (uint32_t) block;
            if (end - pos <= kMeasured)
            {
                eLoud.add (bLoud);
                eQuiet.add (bQuiet);
            }
        }
        r.loudDb = eLoud.reductionDb();
        r.quietDb = eQuiet.reductionDb();
        results.push_back (r);
    }
    return results;
}

class BufferChange : public ::testing::TestWithParam<Format>
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }
};
} // namespace

TEST_P (BufferChange, GroupMatchesASessionStartedAtTheNewSize)
{
    const auto sumState = clapMadeState (kSum, group::configureSum);
    const std::vector<int32_t> sizes { 256, 1024, 64 };
    Watchdog watchdog;
    watchdog.arm (std::string ("a ") + formatName (GetParam()) + " group through 256, 1024 and 64", 120);
    const auto changed = playGroup (GetParam(), sizes, kStart, sumState);
    ASSERT_EQ (changed.size(), sizes.size());
    for (size_t phase = 0; phase < sizes.size(); ++phase)
    {
        SCOPED_TRACE ("block " + std::to_string (sizes[phase]));
        EXPECT_TRUE (changed[phase].changeAccepted) << "the host's new block length was refused";
        EXPECT_TRUE (changed[phase].latencyTrue) << "an instance does not report four blocks of latency";
        // The same stretch of the song in a session started at this size.
        const auto fresh = playGroup (GetParam(), { sizes[phase] }, kStart + (int64_t) phase * kPhase, sumState);
        ASSERT_EQ (fresh.size(), 1u);
        std::printf ("%s block %d: reduction loud %.2f / quiet %.2f dB after the change, %.2f / %.2f dB in a session started at it\n",
                     formatName (GetParam()), sizes[phase], changed[phase].loudDb, changed[phase].quietDb, fresh[0].loudDb,
                     fresh[0].quietDb);
        EXPECT_GE (fresh[0].quietDb, 6.0) << "the group does not compress at this size";
        EXPECT_NEAR (changed[phase].loudDb, fresh[0].loudDb, 0.5);
        EXPECT_NEAR (changed[phase].quietDb, fresh[0].quietDb, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, BufferChange, ::testing::Values (Format::clap, Format::lv2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });

// An LV2 host may run blocks longer than the nominal one: after a change they run in pieces
// of the new length, the options interface answers the new lengths, and a Send with no Sum
// delays its track by exactly its new latency.
TEST (Lv2BufferChange, BlocksRunInPiecesOfTheNewLength)
{
    group::isolateUserSettings();
    Watchdog watchdog;
    for (const int32_t nominal : { 1024, 64 })
    {
        SCOPED_TRACE ("nominal " + std::to_string (nominal));
        watchdog.arm ("an LV2 Send changed to " + std::to_string (nominal), 60);
        HostedTrack send (Format::lv2, kSend, 256);
        ASSERT_TRUE (send.ok());
        ASSERT_TRUE (send.changeBlock (nominal));
        auto& lv2 = *send.lv2Instance();
        EXPECT_EQ (lv2.blockLength(), std::make_pair (nominal, HostedTrack::kLv2MaxBlock));

        const int64_t latency = 4 * nominal, clickAt = 7777;
        std::vector<float> out;
        constexpr int32_t kHostBlock = 3000;
        TrackBuffers b (kHostBlock);
        for (int64_t pos = 0; pos < clickAt + latency + kHostBlock; pos += kHostBlock)
        {
            for (int32_t i = 0; i < kHostBlock; ++i)
                b.in[0][(size_t) i] = b.in[1][(size_t) i] = 0.001f + (pos + i == clickAt ? 0.5f : 0.0f);
            send.process (b.inPtrs, b.outPtrs, kHostBlock, pos);
            ASSERT_EQ (send.latency(), (uint32_t) latency);
            out.insert (out.end(), b.out[0].begin(), b.out[0].end());
        }
        EXPECT_NEAR (out[(size_t) (clickAt + latency)], 0.501f, 1e-5f);
        EXPECT_NEAR (out[(size_t) (clickAt + latency - 1)], 0.001f, 1e-5f);
    }
}
