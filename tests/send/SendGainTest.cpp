// What the Send applies to its own track: local and joined reduction, distribution modes,
// lag, makeup, mix, null test, bypass, Send to Sum, Dry/Wet and mono tracks.
#include "SendHarness.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using namespace zqrtest;

// Slot index of the simulated Sum in every test here; the second Sum in the repeated-blocks test
// takes the slot after it.
constexpr int kSumSlot = 9;

// Gain reduction in dB of a hard-knee compressor at a constant level: the dB above threshold,
// minus that excess divided by the ratio. For 0.5 (about -6.02 dB) at -40 dB and ratio 4, x is
// 33.98 and the result is about 25.49 dB. Below threshold it would go negative, so callers use it
// only for levels above threshold.
float localReductionDb (float inputLevel, float thresholdDb, float ratio)
{
    const float x = 20.0f * std::log10 (inputLevel) - thresholdDb;
    return x - x / ratio;
}

struct GainCase
{
    const char* name;
    float decisionDb, makeupDb, mix;
    bool nullTest;
    // Linear factor the case expects between the delayed input and the output.
    float expectedGain;
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<< (std::ostream& os, const GainCase& c) { return os << c.name; }

class SendOutputGain : public ::testing::TestWithParam<GainCase> {};

TEST_P (SendOutputGain, AppliesReductionMakeupMixAndNullTest)
{
    const auto& c = GetParam();
    SendHarness h (256);
    SumSettings s;
    // A 60 dB threshold keeps this input (peak 0.6, about -4.4 dB) far below it. The local
    // compressor then does nothing, and the gain comes only from the Sum's decision, makeup, mix
    // and null test.
    s.thresholdDb = 60.0f;
    s.cohesion = 1.0f;
    s.makeupDb = c.makeupDb;
    s.mix = c.mix;
    s.nullTest = c.nullTest;
    SimulatedSum sum (kSumSlot, s);
    // Both channel curves return the case's decision, so left and right should get the same gain.
    h.followWith (sum, [&] (int64_t) { return c.decisionDb; }, [&] (int64_t) { return c.decisionDb; });

    // The 0.1 offset per channel makes the channels differ, so swapped or shared channels would
    // fail the check.
    auto input = [] (int64_t q, int ch) { return 0.5f * std::sin (0.003f * (float) q) + 0.1f * (float) ch; };
    h.run (16, input);
    // Only the last block is checked, after 16 blocks have let the decisions reach the output,
    // since they are published two blocks behind. Each output sample must be the input from
    // latency() samples earlier times the expected gain.
    for (int64_t q = h.next - 256; q < h.next; ++q)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float expected = input (q - h.latency(), ch) * c.expectedGain;
            ASSERT_NEAR (h.out (q, ch), expected, 2e-6f) << c.name << " at " << q;
        }
}

// Worked gains: a joined 12 dB gives 0.251. Half mix blends dry and reduced to 0.5 + 0.5 × 0.251 =
// 0.626. The null test leaves processed minus dry, so unity gives 0 and 12 dB gives 0.251 − 1 =
// −0.749. Mix 0 also drops the makeup. A NaN decision acts as 0 dB.
INSTANTIATE_TEST_SUITE_P (
    Cases, SendOutputGain,
    ::testing::Values (GainCase { "unity", 0.0f, 0.0f, 1.0f, false, 1.0f },
                       GainCase { "joined 12 dB", 12.0f, 0.0f, 1.0f, false, dbToGain (-12.0f) },
                       GainCase { "makeup 6 dB", 0.0f, 6.0f, 1.0f, false, dbToGain (6.0f) },
                       GainCase { "mix 0 ignores everything", 12.0f, 6.0f, 0.0f, false, 1.0f },
                       GainCase { "half mix", 12.0f, 0.0f, 0.5f, false, 0.5f + 0.5f * dbToGain (-12.0f) },
                       GainCase { "null test is silent", 0.0f, 0.0f, 1.0f, true, 0.0f },
                       GainCase { "null test leaves the difference", 12.0f, 0.0f, 1.0f, true, dbToGain (-12.0f) - 1.0f },
                       GainCase { "110 dB gives silence", 110.0f, 0.0f, 1.0f, false, 0.0f },
                       GainCase { "non-finite decision counts as none", std::numeric_limits<float>::quiet_NaN(), 0.0f,
                                  1.0f, false, 1.0f }));

// A 110 dB cut turned into a gain would be about 3.2e-6, which the 2e-6 tolerance above could pass
// near zero crossings. A constant full-scale input with exact comparison requires true silence.
TEST (SendOutputGain, HugeReductionIsExactlySilentNotATinyGain)
{
    SendHarness h (256);
    SumSettings s;
    s.thresholdDb = 60.0f;
    s.cohesion = 1.0f;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 110.0f; }, [] (int64_t) { return 110.0f; });
    h.run (16, constantInput (1.0f));
    for (int64_t q = h.next - 256; q < h.next; ++q)
        ASSERT_EQ (h.out (q), 0.0f);
}

struct DensityCase
{
    int activeSends;
    std::vector<std::pair<int, int>> others; // (bus, identity)
    // Maximum effective ratio the Send should report for this case.
    float expectedRatio;
};

std::ostream& operator<< (std::ostream& os, const DensityCase& c) { return os << c.activeSends << " active of " << c.others.size() + 1; }

class SendDensity : public ::testing::TestWithParam<DensityCase> {};

// Mode 2 distributes by density, with a base ratio of 4. For four Sends on Bus 0, the cases expect
// 2 at one active Send, 6 at three and 8 at four, still 8 at six active. This Send alone with
// three active gives 2.
TEST_P (SendDensity, RatioFollowsTheShareOfActiveSendsOnTheBus)
{
    const auto& c = GetParam();
    SendHarness h (256);
    std::vector<std::unique_ptr<SimulatedSendSlot>> others;
    int slot = 3;
    // The peers are kept in a vector so they exist through the runs below; they take slots from 3
    // upwards.
    for (const auto& [bus, identity] : c.others)
    {
        // Avoid colliding with the random identity of the Send under test.
        const int id = identity == h.proc.getFeedIdentity() ? identity + 1000 : identity;
        others.push_back (std::make_unique<SimulatedSendSlot> (slot++, bus, id));
    }

    SumSettings s;
    s.mode = 2;
    s.ratio = 4.0f;
    // A -60 dB threshold sits well under the 0.5 input, so the compressor is engaged and its
    // effective ratio is reported.
    s.thresholdDb = -60.0f;
    s.activeSends = c.activeSends;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    h.run (10, constantInput (0.5f));

    EXPECT_EQ (h.proc.distributionMode.load(), 2);
    EXPECT_NEAR (h.proc.maxEffectiveRatio.load(), c.expectedRatio, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (
    Counts, SendDensity,
    ::testing::Values (DensityCase { 3, { { 0, 101 }, { 0, 102 }, { 0, 103 } }, 6.0f },
                       DensityCase { 1, { { 0, 101 }, { 0, 102 }, { 0, 103 } }, 2.0f },
                       DensityCase { 4, { { 0, 101 }, { 0, 102 }, { 0, 103 } }, 8.0f },
                       DensityCase { 6, { { 0, 101 }, { 0, 102 }, { 0, 103 } }, 8.0f },
                       // Two slots with one identity count once; Sends on other Buses not at all.
                       DensityCase { 3, { { 0, 101 }, { 0, 101 }, { 0, 102 } }, 8.0f },
                       DensityCase { 3, { { 0, 101 }, { 1, 102 }, { 0, 103 } }, 8.0f },
                       DensityCase { 3, {}, 2.0f }));

// The scan sees a peer that changes in place, block to block, not only a new one.
TEST (SendDensity, PeersChangingBusOrIdentityAreCountedAnew)
{
    // Each change starts from the peers in `before` and reads the ratio. It then rewrites peer
    // `changed` in place with `after` and reads the ratio again.
    struct Change
    {
        const char* what;
        std::vector<std::pair<int, int>> before; // (bus, identity)
        int changed;
        std::pair<int, int> after;
        float ratioBefore, ratioAfter;
    };
    // With base ratio 4 and three active Sends, four distinct Sends on Bus 0 give 6 and three give
    // 8. A peer joining, leaving or no longer sharing an identity moves the ratio between those
    // two.
    const Change changes[] = {
        { "moves onto this Bus", { { 0, 101 }, { 1, 102 }, { 0, 103 } }, 1, { 0, 102 }, 8.0f, 6.0f },
        { "moves off this Bus", { { 0, 101 }, { 0, 102 }, { 0, 103 } }, 1, { 1, 102 }, 6.0f, 8.0f },
        { "stops sharing an identity", { { 0, 101 }, { 0, 101 }, { 0, 102 } }, 1, { 0, 104 }, 8.0f, 6.0f },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        // Each change gets a fresh harness, so no state carries over from the previous one.
        SendHarness h (256);
        std::vector<std::unique_ptr<SimulatedSendSlot>> others;
        int slot = 3;
        for (const auto& [bus, identity] : c.before)
            others.push_back (std::make_unique<SimulatedSendSlot> (slot++, bus, identity));

        SumSettings s;
        s.mode = 2;
        s.ratio = 4.0f;
        s.thresholdDb = -60.0f;
        s.activeSends = 3;
        SimulatedSum sum (kSumSlot, s);
        h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
        h.run (10, constantInput (0.5f));
        EXPECT_NEAR (h.proc.maxEffectiveRatio.load(), c.ratioBefore, 1e-4f);

        // set rewrites the peer's Bus and identity without a new slot, which is the in-place case
        // the scan must notice.
        others[(size_t) c.changed]->set (c.after.first, c.after.second);
        h.run (10, constantInput (0.5f));
        EXPECT_NEAR (h.proc.maxEffectiveRatio.load(), c.ratioAfter, 1e-4f);
    }
}

// Most blocks repeat the last one's settings and peers, so the Send keeps what it decoded;
// what changes in place must still reach the ratio: the Sum's per-block figures, other
// settings next to them, and the Send's own Bus.
TEST (SendDensity, ChangesBetweenRepeatedBlocksReachTheRatio)
{
    struct Change
    {
        const char* what;
        int mode;
        float busLevelDb;
        std::function<void (SendHarness&, SimulatedSum&)> change;
        float ratioBefore, ratioAfter;
    };
    // Builds a change that copies the Sum's current settings, edits one field and publishes the
    // result, so the other settings stay as they were.
    const auto sumChange = [] (auto edit)
    {
        return [edit] (SendHarness&, SimulatedSum& sum)
        {
            auto s = sum.settings;
            edit (s);
            sum.setSettings (s);
        };
    };
    // Worked ratios: one active of four gives 2 instead of 6. In mode 3 with own level -10 dB,
    // moving the Bus level from -12 to -16 dB raises 4 to 5.5, as in the SendPeer cases. Halving
    // the Sum's ratio to 2 turns 6 into 3.
    const Change changes[] = {
        { "the Sum's active Sends", 2, 0.0f, sumChange ([] (SumSettings& s) { s.activeSends = 1; }), 6.0f, 2.0f },
        { "the Sum's Bus level", 3, -12.0f, sumChange ([] (SumSettings& s) { s.busLevelDb = -16.0f; }), 4.0f, 5.5f },
        { "the Sum's ratio", 2, 0.0f, sumChange ([] (SumSettings& s) { s.ratio = 2.0f; }), 6.0f, 3.0f },
        // Bus 1 has two Sends besides this one and a Sum of its own, counting two active: 1.25 x 4.
        { "this Send's Bus", 2, 0.0f, [] (SendHarness& h, SimulatedSum&) { h.setParam ("bus", 1.0f); }, 6.0f, 5.0f },
    };
    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        SendHarness h (256);
        std::vector<std::unique_ptr<SimulatedSendSlot>> others;
        int slot = 3;
        // Three peers on Bus 0 plus this Send make four Sends there; the two on Bus 1 matter only
        // after the Bus switch.
        for (const auto& [bus, identity] : std::vector<std::pair<int, int>> { { 0, 101 }, { 0, 102 }, { 0, 103 },
                                                                              { 1, 104 }, { 1, 105 } })
            others.push_back (std::make_unique<SimulatedSendSlot> (slot++, bus, identity));

        SumSettings s;
        s.mode = c.mode;
        s.ratio = 4.0f;
        s.thresholdDb = -60.0f;
        s.activeSends = 3;
        s.busLevelDb = c.busLevelDb;
        SimulatedSum sum (kSumSlot, s);
        SumSettings other = s;
        other.bus = 1;
        other.activeSends = 2;
        // A second Sum on Bus 1 reports two active Sends, which yields the 5 expected once this
        // Send moves there.
        SimulatedSum otherSum (kSumSlot + 1, other);
        h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
        h.run (80, constantInput (dbToGain (-10.0f))); // own level -10 dB
        EXPECT_NEAR (h.proc.maxEffectiveRatio.load(), c.ratioBefore, 2e-3f);

        c.change (h, sum);
        h.run (80, constantInput (dbToGain (-10.0f)));
        EXPECT_NEAR (h.proc.maxEffectiveRatio.load(), c.ratioAfter, 2e-3f);
    }
}

struct PeerCase
{
    float busLevelDb;
    float expectedRatio;
};

std::ostream& operator<< (std::ostream& os, const PeerCase& c) { return os << "bus level " << c.busLevelDb; }

class SendPeer : public ::testing::TestWithParam<PeerCase> {};

// Mode 3 raises the ratio by how far this track's own level (-10 dB) sits above the Bus level the
// Sum reports. The cases expect the base 4 with the Bus at 0 or -12 dB, 5.5 at -16 dB and about
// 6.32 at -20 dB.
TEST_P (SendPeer, TrackAboveTheBusReferenceGetsAHigherRatio)
{
    SendHarness h (256);
    SumSettings s;
    s.mode = 3;
    s.ratio = 4.0f;
    s.thresholdDb = -60.0f;
    s.busLevelDb = GetParam().busLevelDb;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    h.run (80, constantInput (dbToGain (-10.0f))); // own level -10 dB

    EXPECT_EQ (h.proc.distributionMode.load(), 3);
    EXPECT_NEAR (h.proc.maxEffectiveRatio.load(), GetParam().expectedRatio, 2e-3f);
}

INSTANTIATE_TEST_SUITE_P (Levels, SendPeer,
                          ::testing::Values (PeerCase { -16.0f, 5.5f }, PeerCase { -12.0f, 4.0f },
                                             PeerCase { -20.0f, 4.0f + (20.0f / 3.0f + 0.3f) / 3.0f },
                                             PeerCase { 0.0f, 4.0f }));

struct LagCase
{
    float lag;
    int delaySamples;
};

std::ostream& operator<< (std::ostream& os, const LagCase& c) { return os << "lag " << c.lag; }

class SendLag : public ::testing::TestWithParam<LagCase> {};

// The Sum's decision steps from 0 to 12 dB at `step`. With the lag set on the global slot, the
// reduction should first appear at step plus latency plus the lag's delay.
TEST_P (SendLag, AppliedReductionActsLaterByTheSumsLag)
{
    const auto [lag, delay] = GetParam();
    SendHarness h (256);
    SimulatedGlobalSlot global (lag);
    SumSettings s;
    s.thresholdDb = 60.0f;
    s.cohesion = 1.0f;
    SimulatedSum sum (kSumSlot, s);
    // step lies 8192 samples (32 blocks) after the first block, so the change comes well after
    // start-up.
    const int64_t step = h.next + 8192;
    auto decision = [step] (int64_t p) { return p >= step ? 12.0f : 0.0f; };
    h.followWith (sum, decision, decision);

    const int64_t expectedDrop = step + h.latency() + delay;
    // Runs enough blocks to pass expectedDrop, plus four more, so the record covers the drop.
    h.run ((int) ((expectedDrop - h.next) / 256) + 4, constantInput (1.0f));

    int64_t firstReduced = -1;
    // Walks back from the last sample while the output stays reduced (below 0.5), so firstReduced
    // ends at the earliest reduced sample. The 100000 bound is the first recorded position.
    for (int64_t q = h.next - 1; q >= 100000 && h.out (q) < 0.5f; --q)
        firstReduced = q;
    EXPECT_EQ (firstReduced, expectedDrop);
    // The sample before the drop is still at unity and the drop itself is the full 12 dB, so the
    // step arrives unsmoothed.
    EXPECT_NEAR (h.out (expectedDrop - 1), 1.0f, 1e-6f);
    EXPECT_NEAR (h.out (expectedDrop), dbToGain (-12.0f), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Lags, SendLag,
                          ::testing::Values (LagCase { 0.0f, 0 }, LagCase { 0.5f, 4800 }, LagCase { 1.0f, 9600 },
                                             LagCase { 1.5f, 9600 }, LagCase { -0.5f, 0 }));

// Trim, makeup, mix, null test and a 9 dB joined cut are all set, so any processing left after
// bypass would show.
TEST (SendBypass, ReachesTheUntrimmedDelayedInputWithin10ms)
{
    SendHarness h (256);
    h.setParam ("inputtrim", -6.0f);
    SumSettings s;
    s.thresholdDb = -40.0f;
    s.cohesion = 0.5f;
    s.makeupDb = 3.0f;
    s.nullTest = true;
    s.mix = 0.7f;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 9.0f; }, [] (int64_t) { return 9.0f; });
    auto input = [] (int64_t q, int ch) { return 0.4f * std::sin (0.01f * (float) q + (float) ch); };
    h.run (12, input);

    h.setParam ("bypass", 1.0f);
    const int64_t switched = h.next;
    h.run (4, input);

    // Latency stays 1024 (four 256-sample blocks) in bypass, so the host's alignment does not
    // change.
    EXPECT_EQ (h.latency(), 1024);
    EXPECT_FALSE (h.proc.nullActive.load());
    // From 480 samples (10 ms at 48 kHz) after the switch, the output must equal the input from
    // 1024 samples earlier bit for bit, without the -6 dB trim.
    for (int64_t q = switched + 480; q < h.next; ++q)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (h.out (q, ch), input (q - 1024, ch)) << q;
    // 100 samples after the switch the output still differs, so bypass does not take effect at
    // once.
    EXPECT_NE (h.out (switched + 100), input (switched + 100 - 1024, 0));
}

struct SendToSumCase
{
    float sendToSum;
    bool advanced;
    float publishedIndex5;
    float appliedDb;
};

std::ostream& operator<< (std::ostream& os, const SendToSumCase& c) { return os << c.sendToSum << (c.advanced ? " advanced" : ""); }

class SendToSum : public ::testing::TestWithParam<SendToSumCase> {};

// The applied cut is the 12 dB decision times the Send to Sum fraction, and index 5 of the slot
// parameters holds one minus that fraction. In advanced mode, 30 % gives 3.6 dB and 0.7. Outside
// it, 20 % and 30 % both act as 50 % (6 dB, 0.5), while 80 % stays 9.6 dB and 0.2.
TEST_P (SendToSum, ScalesTheJoinedReductionAndIsPublishedForTheSum)
{
    const auto& c = GetParam();
    SendHarness h (256);
    h.setParam ("sendtosum", c.sendToSum);
    h.setParam ("advanced", c.advanced ? 1.0f : 0.0f);
    SumSettings s;
    s.thresholdDb = 60.0f;
    s.cohesion = 1.0f;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 12.0f; }, [] (int64_t) { return 12.0f; });
    h.run (16, constantInput (0.5f));

    const auto p = h.slotParams();
    EXPECT_NEAR (p[5], c.publishedIndex5, 1e-6f);
    EXPECT_NEAR (h.proc.appliedGrLeftDb.load(), c.appliedDb, 1e-4f);
    EXPECT_NEAR (h.proc.appliedGrRightDb.load(), c.appliedDb, 1e-4f);
    // Index 2 of the published parameters carries the applied reduction too.
    EXPECT_NEAR (p[2], c.appliedDb, 1e-4f);
    // With a constant 0.5 input, the last output is 0.5 scaled by the applied cut.
    EXPECT_NEAR (h.out (h.next - 1), 0.5f * dbToGain (-c.appliedDb), 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Fractions, SendToSum,
                          ::testing::Values (SendToSumCase { 30.0f, false, 0.5f, 6.0f },
                                             SendToSumCase { 30.0f, true, 0.7f, 3.6f },
                                             SendToSumCase { 20.0f, false, 0.5f, 6.0f },
                                             SendToSumCase { 80.0f, false, 0.2f, 9.6f },
                                             SendToSumCase { 0.0f, true, 1.0f, 0.0f },
                                             SendToSumCase { 100.0f, true, 0.0f, 12.0f }));

struct DryWetCase
{
    float dryWet;
    bool advanced;
    float share; // of the full local reduction
};

std::ostream& operator<< (std::ostream& os, const DryWetCase& c) { return os << c.dryWet << (c.advanced ? " advanced" : ""); }

class SendDryWet : public ::testing::TestWithParam<DryWetCase> {};

// Cohesion 0 with a 30 dB decision and a hard knee leaves only the local reduction, about 25.49 dB
// for 0.5 at -40 dB and ratio 4. Dry/Wet scales it only while advanced is on; without advanced,
// the full amount applies even at 0 %.
TEST_P (SendDryWet, ScalesTheLocalReductionOnlyWhileAdvanced)
{
    const auto& c = GetParam();
    SendHarness h (256);
    h.setParam ("drywet", c.dryWet);
    h.setParam ("advanced", c.advanced ? 1.0f : 0.0f);
    SumSettings s;
    s.thresholdDb = -40.0f;
    s.kneeDb = 0.0f;
    s.ratio = 4.0f;
    s.cohesion = 0.0f;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 30.0f; }, [] (int64_t) { return 30.0f; });
    h.run (200, constantInput (0.5f));

    const float full = localReductionDb (0.5f, -40.0f, 4.0f);
    EXPECT_NEAR (h.proc.appliedGrLeftDb.load(), full * c.share, 1e-3f);
    EXPECT_NEAR (h.out (h.next - 1), 0.5f * dbToGain (-full * c.share), 1e-5f);
    EXPECT_TRUE (h.proc.overThreshold.load());
}

INSTANTIATE_TEST_SUITE_P (Amounts, SendDryWet,
                          ::testing::Values (DryWetCase { 0.0f, false, 1.0f }, DryWetCase { 0.0f, true, 0.0f },
                                             DryWetCase { 50.0f, true, 0.5f }, DryWetCase { 50.0f, false, 1.0f }));

// The right channel at 0.001 (-60 dB) is under the -40 dB threshold, so with link 0 it gets no
// reduction while the left gets its own. At link 100 the right takes the left's full reduction.
TEST (SendLink, ZeroLinkKeepsEachChannelOnItsOwnDetector)
{
    SendHarness h (256);
    h.setParam ("stereolink", 0.0f);
    SumSettings s;
    s.thresholdDb = -40.0f;
    s.kneeDb = 0.0f;
    s.cohesion = 0.0f;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    h.run (200, [] (int64_t, int ch) { return ch == 0 ? 0.5f : 0.001f; }); // right is -60 dB

    // The expectation uses ratio 4, which this test relies on as the SumSettings default since it
    // sets none.
    EXPECT_NEAR (h.proc.appliedGrLeftDb.load(), localReductionDb (0.5f, -40.0f, 4.0f), 1e-3f);
    EXPECT_EQ (h.proc.appliedGrRightDb.load(), 0.0f);

    h.setParam ("stereolink", 100.0f);
    h.run (200, [] (int64_t, int ch) { return ch == 0 ? 0.5f : 0.001f; });
    EXPECT_NEAR (h.proc.appliedGrRightDb.load(), localReductionDb (0.5f, -40.0f, 4.0f), 1e-3f);
}

TEST (SendMono, PublishesItsChannelTwiceAndReportsEqualMaxima)
{
    // With one channel, the harness constructor switches the processor to a mono input and output.
    SendHarness h (256, 48000.0, 1);
    SumSettings s;
    s.thresholdDb = -40.0f;
    s.ratio = 2.0f;
    s.cohesion = 0.0f;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    auto input = [] (int64_t q, int) { return 0.5f * std::sin (0.02f * (float) q); };
    h.run (40, input);

    std::vector<float> a (256), b (256);
    // Reads back the last block's audio that the Send published to its slot. Both buffers must
    // match the input at the same host positions, undelayed.
    ASSERT_TRUE (audiobridge::readSlot (h.proc.getSlot(), a.data(), b.data(), 256, h.next - 256));
    for (int k = 0; k < 256; ++k)
    {
        ASSERT_EQ (a[(size_t) k], input (h.next - 256 + k, 0));
        ASSERT_EQ (b[(size_t) k], a[(size_t) k]);
    }

    EXPECT_GT (h.proc.appliedGrLeftDb.load(), 1.0f);
    EXPECT_EQ (h.proc.appliedGrLeftDb.load(), h.proc.appliedGrRightDb.load());
    const auto p = h.slotParams();
    // Published indices 2 and 4 must agree on a mono track.
    EXPECT_EQ (p[2], p[4]);
    // The ratio of a compressor that never ran on a mono track does not leak into the status.
    EXPECT_FLOAT_EQ (h.proc.maxEffectiveRatio.load(), 2.0f);
}
} // namespace
