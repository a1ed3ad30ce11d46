// How the Send's output follows the Sum and its own controls over time: when settings take
// effect, the 10 ms ramps, the loss of the decision, liveness, intermediate blends, and what
// the Send publishes at the end of each block.
#include "SendHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>

namespace
{
using namespace zqrtest;

constexpr int kSumSlot = 9;
constexpr int kRampSamples = 480; // 10 ms at 48 kHz

float gainDb (float out, float in) { return 20.0f * std::log10 (out / in); }

// Local reduction of a steady level through a hard knee.
float localReductionDb (float inputLevel, float thresholdDb, float ratio)
{
    const float x = 20.0f * std::log10 (inputLevel) - thresholdDb;
    return x - x / ratio;
}

SumSettings joinedOnly()
{
    SumSettings s;
    s.thresholdDb = 60.0f; // the local detectors never reduce
    s.cohesion = 1.0f;
    return s;
}

SumSettings localOnly()
{
    SumSettings s;
    s.thresholdDb = -40.0f;
    s.kneeDb = 0.0f;
    s.ratio = 4.0f;
    s.cohesion = 0.0f;
    return s;
}

// The packed code carries cohesion in 31 steps.
float packedCohesion (float c) { return std::round (31.0f * c) / 31.0f; }
} // namespace

//==============================================================================
// Settings travel with their audio through the delay.

class SendSettingsTiming : public ::testing::TestWithParam<int> {};

TEST_P (SendSettingsTiming, SumSettingsTakeEffectWhenTheirAudioLeavesTheDelay)
{
    const int block = GetParam();
    SendHarness h (block);
    auto s = joinedOnly();
    s.cohesion = 0.0f;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    const int warm = (h.latency() + 8 * kRampSamples) / block + 4; // every fade of the start has ended
    h.run (warm, constantInput (0.5f));

    s.makeupDb = 6.0f;
    sum.setSettings (s);
    const int64_t received = h.next;
    h.run ((h.latency() + 2 * kRampSamples) / block + 2, constantInput (0.5f));

    const int64_t leaves = received + h.latency();
    for (int64_t q = received; q < leaves; ++q)
        ASSERT_EQ (h.out (q), 0.5f) << "position " << q - received << " after the settings arrived";
    EXPECT_GT (h.out (leaves), 0.5f);
    EXPECT_NEAR (h.out (leaves + kRampSamples), 0.5f * dbToGain (6.0f), 1e-5f);
}

INSTANTIATE_TEST_SUITE_P (Blocks, SendSettingsTiming, ::testing::Values (64, 256, 1000));

// Hosts that split blocks (automation points, loop ends) put the sample where settings arrived
// anywhere inside a later block: they must still take effect exactly there.
TEST (SendSettingsTimingUneven, SumSettingsTakeEffectAtTheirSampleWhateverTheBlockLengths)
{
    constexpr int kLengths[] = { 100, 28, 77, 51, 128, 13, 90 };
    SendHarness h (128);
    auto s = joinedOnly();
    s.cohesion = 0.0f;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    int turn = 0;
    auto runFor = [&] (int64_t samples)
    {
        for (const int64_t end = h.next + samples; h.next < end; ++turn)
        {
            const int n = kLengths[turn % std::size (kLengths)];
            h.runBlock (h.next, constantInput (0.5f), n);
            h.next += n;
        }
    };
    runFor (h.latency() + 8 * kRampSamples + 1000);

    for (int change = 0; change < 3; ++change)
    {
        s.makeupDb = change % 2 == 0 ? 6.0f : 0.0f;
        sum.setSettings (s);
        const int64_t received = h.next;
        const float before = h.out (received - 1);
        runFor (h.latency() + 2 * kRampSamples + 200);

        const int64_t leaves = received + h.latency();
        for (int64_t q = received; q < leaves; ++q)
            ASSERT_EQ (h.out (q), before) << "change " << change << ", position " << q - received;
        EXPECT_NE (h.out (leaves), before) << "change " << change;
        EXPECT_NEAR (h.out (leaves + kRampSamples), 0.5f * dbToGain (s.makeupDb), 1e-5f) << "change " << change;
    }
}

// A Sum's settings repeat block after block; a change of any compressor setting must still
// reach the local detectors, however many identical blocks came before it.
struct CompressorChange
{
    const char* name;
    std::function<void (SumSettings&)> change;
    float thresholdDb, ratio; // after the change
};

std::ostream& operator<< (std::ostream& os, const CompressorChange& c) { return os << c.name; }

class SendCompressorChanges : public ::testing::TestWithParam<CompressorChange> {};

TEST_P (SendCompressorChanges, ReachTheLocalDetectorsAfterManyRepeatedBlocks)
{
    const auto& c = GetParam();
    SendHarness h (128);
    auto s = localOnly();
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    h.run (200, constantInput (0.5f));
    ASSERT_NEAR (gainDb (h.out (h.next - 1), 0.5f), -localReductionDb (0.5f, -40.0f, 4.0f), 1e-3f);

    c.change (s);
    sum.setSettings (s);
    h.run (200, constantInput (0.5f));
    EXPECT_NEAR (gainDb (h.out (h.next - 1), 0.5f), -localReductionDb (0.5f, c.thresholdDb, c.ratio), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (
    Settings, SendCompressorChanges,
    // Changes that reduce more, so that the attack (not the slower release) settles them.
    ::testing::Values (CompressorChange { "threshold", [] (SumSettings& s) { s.thresholdDb = -50.0f; }, -50.0f, 4.0f },
                       CompressorChange { "ratio", [] (SumSettings& s) { s.ratio = 8.0f; }, -40.0f, 8.0f },
                       CompressorChange { "both", [] (SumSettings& s) { s.thresholdDb = -44.0f; s.ratio = 6.0f; },
                                          -44.0f, 6.0f }));

//==============================================================================
// The 10 ms ramps of the smoothed controls: a step starts to move the output exactly where
// it takes effect and arrives 480 samples later, linearly on the way.

struct RampCase
{
    const char* name;
    std::function<void (SendHarness&, SumSettings&)> before; // the state ramped from
    std::function<void (SendHarness&, SumSettings&)> change; // the step
    bool viaDelay;   // takes effect one latency later (it travels with the audio)
    bool inDb;       // the ramp is linear in dB of output gain, else in linear gain
    float from, to;  // output gain, in dB or linear
};

std::ostream& operator<< (std::ostream& os, const RampCase& c) { return os << c.name; }

class SendRamps : public ::testing::TestWithParam<RampCase> {};

TEST_P (SendRamps, StepRampsLinearlyOverTenMilliseconds)
{
    const auto& c = GetParam();
    SendHarness h (256);
    SumSettings s = joinedOnly();
    c.before (h, s);
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 12.0f; }, [] (int64_t) { return 12.0f; });
    h.run (40, constantInput (0.5f)); // the local compressors settle too

    c.change (h, s);
    sum.setSettings (s);
    const int64_t start = h.next + (c.viaDelay ? h.latency() : 0);
    h.run (12, constantInput (0.5f));

    auto value = [&] (int64_t q) { return c.inDb ? gainDb (h.out (q), 0.5f) : h.out (q) / 0.5f; };
    auto fraction = [&] (int64_t q) { return (value (q) - c.from) / (c.to - c.from); };
    const float tolerance = c.inDb ? 0.01f : 1e-4f;
    EXPECT_NEAR (value (start - 1), c.from, tolerance);
    EXPECT_GT (fraction (start), 0.0f);
    EXPECT_LT (fraction (start), 0.01f);
    EXPECT_NEAR (fraction (start + kRampSamples / 2 - 1), 0.5f, 0.01f);
    EXPECT_NEAR (value (start + kRampSamples - 1), c.to, tolerance);
    EXPECT_NEAR (value (start + 2 * kRampSamples), c.to, tolerance);
    for (int64_t q = start; q < start + kRampSamples; ++q)
        ASSERT_GE (fraction (q) + 1e-3f, fraction (q - 1)) << "not monotonic at " << q - start;
}

INSTANTIATE_TEST_SUITE_P (
    Controls, SendRamps,
    ::testing::Values (
        RampCase { "makeup", [] (SendHarness&, SumSettings& s) { s.cohesion = 0.0f; },
                   [] (SendHarness&, SumSettings& s) { s.makeupDb = 6.0f; }, true, true, 0.0f, 6.0f },
        RampCase { "cohesion", [] (SendHarness&, SumSettings& s) { s.cohesion = 0.0f; },
                   [] (SendHarness&, SumSettings& s) { s.cohesion = 1.0f; }, true, true, 0.0f, -12.0f },
        RampCase { "mix", [] (SendHarness&, SumSettings&) {}, [] (SendHarness&, SumSettings& s) { s.mix = 0.0f; },
                   true, false, dbToGain (-12.0f), 1.0f },
        RampCase { "null test", [] (SendHarness&, SumSettings& s) { s.cohesion = 0.0f; },
                   [] (SendHarness&, SumSettings& s) { s.nullTest = true; }, true, false, 1.0f, 0.0f },
        RampCase { "input trim", [] (SendHarness&, SumSettings& s) { s.cohesion = 0.0f; },
                   [] (SendHarness& h, SumSettings&) { h.setParam ("inputtrim", -12.0f); }, true, false, 1.0f,
                   dbToGain (-12.0f) },
        RampCase { "send to sum",
                   [] (SendHarness& h, SumSettings&) {
                       h.setParam ("advanced", 1.0f);
                       h.setParam ("sendtosum", 100.0f);
                   },
                   [] (SendHarness& h, SumSettings&) { h.setParam ("sendtosum", 0.0f); }, false, true, -12.0f, 0.0f },
        RampCase { "dry/wet",
                   [] (SendHarness& h, SumSettings& s) {
                       s = localOnly();
                       h.setParam ("advanced", 1.0f);
                   },
                   [] (SendHarness& h, SumSettings&) { h.setParam ("drywet", 0.0f); }, false, true,
                   -localReductionDb (0.5f, -40.0f, 4.0f), 0.0f },
        RampCase { "bypass",
                   [] (SendHarness&, SumSettings& s) {
                       s.cohesion = 0.0f;
                       s.makeupDb = 6.0f;
                   },
                   [] (SendHarness& h, SumSettings&) { h.setParam ("bypass", 1.0f); }, false, false, dbToGain (6.0f),
                   1.0f }));

// The link ramps per channel; a step of it moves the right channel toward the linked detector.
TEST (SendRamps, LinkStepRampsLinearlyOverTenMilliseconds)
{
    SendHarness h (256);
    h.setParam ("stereolink", 0.0f);
    SimulatedSum sum (kSumSlot, localOnly());
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    auto input = [] (int64_t, int ch) { return ch == 0 ? 0.5f : 0.001f; };
    h.run (200, input);

    h.setParam ("stereolink", 100.0f);
    const int64_t start = h.next;
    h.run (4, input);

    const float full = localReductionDb (0.5f, -40.0f, 4.0f);
    auto reduction = [&] (int64_t q) { return -gainDb (h.out (q, 1), 0.001f); };
    EXPECT_NEAR (reduction (start - 1), 0.0f, 1e-3f);
    EXPECT_LT (reduction (start), 0.01f * full);
    EXPECT_NEAR (reduction (start + kRampSamples / 2 - 1), 0.5f * full, 0.01f * full);
    EXPECT_NEAR (reduction (start + kRampSamples - 1), full, 1e-2f);
}

// The engagement fade when a Sum starts driving: a ramp, not a jump, of about 10 ms or more.
TEST (SendEngagement, EngagingRampsInRatherThanJumping)
{
    SendHarness h (256);
    auto s = joinedOnly();
    s.cohesion = 0.0f;
    s.makeupDb = 6.0f; // audible exactly while engaged
    SimulatedSum sum (kSumSlot, s);
    h.playing = false; // stopped and without a decision: the settings are there, but not engaged
    h.run (12, constantInput (0.5f));
    ASSERT_EQ (h.out (h.next - 1), 0.5f);

    h.playing = true;
    const int64_t started = h.next;
    h.run (24, constantInput (0.5f));

    const float to = 0.5f * dbToGain (6.0f);
    ASSERT_NEAR (h.out (h.next - 1), to, 1e-5f);
    int64_t firstMoved = -1, arrived = -1;
    float largestStep = 0.0f;
    for (int64_t q = started; q < h.next; ++q)
    {
        if (firstMoved < 0 && h.out (q) > 0.5f)
            firstMoved = q;
        if (arrived < 0 && h.out (q) >= 0.5f + 0.99f * (to - 0.5f))
            arrived = q;
        largestStep = std::max (largestStep, std::abs (h.out (q) - h.out (q - 1)));
    }
    ASSERT_GE (firstMoved, 0);
    EXPECT_LT (largestStep, 0.01f * (to - 0.5f) * 2.0f) << "a jump, not a ramp";
    EXPECT_GE (arrived - firstMoved, (int64_t) (0.0095 * 48000.0)) << "shorter than 10 ms";
}

//==============================================================================
// The loss of the Sum's decision: the joined share fades out over 10 ms while the last
// decision read is held.

struct LossCase
{
    const char* name;
    SumSettings::Format format;
    float a, b; // the published decision: reductions (packed) or weight and reduction (earlier)
};

std::ostream& operator<< (std::ostream& os, const LossCase& c) { return os << c.name; }

class SendDecisionLoss : public ::testing::TestWithParam<LossCase> {};

TEST_P (SendDecisionLoss, JoinedShareFadesOverTenMillisecondsFromTheHeldDecision)
{
    const auto& c = GetParam();
    SendHarness h (256);
    auto s = joinedOnly();
    s.format = c.format;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [a = c.a] (int64_t) { return a; }, [b = c.b] (int64_t) { return b; });
    h.run (16, constantInput (0.5f));
    ASSERT_NEAR (gainDb (h.out (h.next - 1), 0.5f), -12.0f, 1e-3f);

    // The Sum stops publishing but stays on the Bus with its settings.
    h.beforeBlock = nullptr;
    const int64_t stopped = h.next;
    h.run (16, constantInput (0.5f));

    int64_t faded = -1;
    for (int64_t q = stopped; q < h.next && faded < 0; ++q)
        if (std::abs (gainDb (h.out (q), 0.5f) + 12.0f) > 1e-3f)
            faded = q;
    ASSERT_GE (faded, 0) << "the decision was never given up";
    EXPECT_GE (faded, stopped + 8 * 256) << "the newest decision stands in for eight blocks";
    EXPECT_LT (faded, stopped + 11 * 256);

    // From the held 12 dB down to none, linearly over 480 samples.
    EXPECT_NEAR (gainDb (h.out (faded), 0.5f), -12.0f * (1.0f - 1.0f / kRampSamples), 0.01f);
    EXPECT_NEAR (gainDb (h.out (faded + kRampSamples / 2 - 1), 0.5f), -6.0f, 0.05f);
    EXPECT_NEAR (h.out (faded + kRampSamples - 1), 0.5f, 1e-5f);
    EXPECT_NEAR (h.out (faded + 2 * kRampSamples), 0.5f, 1e-5f);
    EXPECT_FALSE (h.proc.decisionRead.load());
}

INSTANTIATE_TEST_SUITE_P (Layouts, SendDecisionLoss,
                          ::testing::Values (LossCase { "packed", SumSettings::Format::packed, 12.0f, 12.0f },
                                             LossCase { "earlier", SumSettings::Format::earlier, 1.0f, 12.0f }));

// A Sum whose write position stops advancing is taken as gone after 32 blocks.
TEST (SendLiveness, ASumThatStopsWritingStopsDrivingAfterThirtyTwoBlocks)
{
    SendHarness h (256);
    auto s = joinedOnly();
    s.cohesion = 0.0f;
    s.makeupDb = 6.0f; // audible exactly while engaged
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    h.run (12, constantInput (0.5f));

    h.beforeBlock = nullptr;
    const int64_t stopped = h.next;
    h.run (44, constantInput (0.5f));

    const float engaged = 0.5f * dbToGain (6.0f);
    for (int64_t q = stopped; q < stopped + 32 * 256; ++q)
        ASSERT_NEAR (h.out (q), engaged, 1e-5f) << "block " << (q - stopped) / 256 << " after the Sum stopped";
    EXPECT_NEAR (h.out (stopped + 44 * 256 - 1), 0.5f, 1e-5f);
}

//==============================================================================
// Intermediate settings blend continuously.

class SendCohesionBlend : public ::testing::TestWithParam<float> {};

TEST_P (SendCohesionBlend, MovesFromTheLocalToTheJoinedReduction)
{
    const float cohesion = GetParam();
    SendHarness h (256);
    auto s = localOnly();
    s.cohesion = cohesion;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [] (int64_t) { return 6.0f; }, [] (int64_t) { return 6.0f; });
    h.run (200, constantInput (0.5f));

    const float local = localReductionDb (0.5f, -40.0f, 4.0f);
    const float expected = local + (6.0f - local) * packedCohesion (cohesion);
    EXPECT_NEAR (h.proc.appliedGrLeftDb.load(), expected, 1e-3f);
    EXPECT_NEAR (h.proc.appliedGrRightDb.load(), expected, 1e-3f);
    EXPECT_NEAR (gainDb (h.out (h.next - 1), 0.5f), -expected, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Amounts, SendCohesionBlend, ::testing::Values (0.0f, 0.25f, 0.5f, 0.7f, 1.0f));

class SendLinkBlend : public ::testing::TestWithParam<float> {};

TEST_P (SendLinkBlend, MovesEachChannelTowardTheLinkedDetector)
{
    const float link = GetParam();
    SendHarness h (256);
    h.setParam ("stereolink", 100.0f * link);
    SimulatedSum sum (kSumSlot, localOnly());
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    h.run (200, [] (int64_t, int ch) { return ch == 0 ? 0.5f : 0.001f; }); // right is -60 dB

    // The linked detector sees the loud left channel; the right one alone sees nothing.
    const float full = localReductionDb (0.5f, -40.0f, 4.0f);
    EXPECT_NEAR (h.proc.appliedGrLeftDb.load(), full, 1e-3f);
    EXPECT_NEAR (h.proc.appliedGrRightDb.load(), full * link, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P (Amounts, SendLinkBlend, ::testing::Values (0.25f, 0.5f, 0.8f));

//==============================================================================
// The Send's own detector filters shape what its local compressors hear.

struct FilterCase
{
    const char* param;
    float cornerHz;
    float toneHz;
};

std::ostream& operator<< (std::ostream& os, const FilterCase& c) { return os << c.param << " " << c.cornerHz; }

class SendDetectorFilters : public ::testing::TestWithParam<FilterCase> {};

TEST_P (SendDetectorFilters, ReachTheLocalCompressors)
{
    const auto& c = GetParam();
    auto reductionWith = [&] (bool filtered)
    {
        SendHarness h (256);
        if (filtered)
            h.setParam (c.param, c.cornerHz);
        SimulatedSum sum (kSumSlot, localOnly());
        h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
        h.run (100, [&] (int64_t q, int) { return 0.5f * std::sin (2.0f * 3.14159265f * c.toneHz * (float) q / 48000.0f); });
        return h.proc.appliedGrLeftDb.load();
    };
    const float open = reductionWith (false);
    ASSERT_GT (open, 20.0f);
    EXPECT_LT (reductionWith (true), open - 10.0f);
}

INSTANTIATE_TEST_SUITE_P (Corners, SendDetectorFilters,
                          ::testing::Values (FilterCase { "dethpf", 2000.0f, 50.0f },
                                             FilterCase { "detlpf", 200.0f, 9000.0f }));

//==============================================================================
// The earlier settings layout carries the weight in the first channel, the reduction in the second.

struct EarlierCase
{
    float weight, reductionDb, expectedDb;
};

std::ostream& operator<< (std::ostream& os, const EarlierCase& c) { return os << c.weight << " of " << c.reductionDb; }

class SendEarlierLayout : public ::testing::TestWithParam<EarlierCase> {};

TEST_P (SendEarlierLayout, TakesTheWeightFromTheFirstChannelAndTheReductionFromTheSecond)
{
    const auto& c = GetParam();
    SendHarness h (256);
    auto s = joinedOnly();
    s.format = SumSettings::Format::earlier;
    SimulatedSum sum (kSumSlot, s);
    h.followWith (sum, [w = c.weight] (int64_t) { return w; }, [r = c.reductionDb] (int64_t) { return r; });
    h.run (16, constantInput (0.5f));

    EXPECT_NEAR (h.proc.appliedGrLeftDb.load(), c.expectedDb, 1e-4f);
    EXPECT_NEAR (h.proc.appliedGrRightDb.load(), c.expectedDb, 1e-4f);
    EXPECT_NEAR (gainDb (h.out (h.next - 1), 0.5f), -c.expectedDb, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Decisions, SendEarlierLayout,
                          ::testing::Values (EarlierCase { 1.0f, 12.0f, 12.0f }, EarlierCase { 0.5f, 12.0f, 6.0f },
                                             EarlierCase { 0.25f, 3.0f, 0.75f }, EarlierCase { 0.0f, 12.0f, 0.0f }));

//==============================================================================
// What the Send publishes for the Sum at the end of each block.

TEST (SendPublishing, BlockEndValuesAreThisBlocksReductionsAndOverThreshold)
{
    SendHarness h (256);
    h.setParam ("stereolink", 0.0f);
    SimulatedSum sum (kSumSlot, localOnly());
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });
    // Quiet from block 60; the detector meter needs about 1.6 s to fall 34 dB below the threshold.
    const int64_t quietFrom = h.next + 60 * 256;
    auto input = [quietFrom] (int64_t q, int ch) { return ch == 0 && q < quietFrom ? 0.5f : 0.001f; };

    bool sawOver = false, sawUnder = false;
    for (int b = 0; b < 420; ++b)
    {
        h.run (1, input);
        const auto p = h.slotParams();
        ASSERT_EQ (p[2], h.proc.appliedGrLeftDb.load()) << "block " << b;
        ASSERT_EQ (p[4], h.proc.appliedGrRightDb.load()) << "block " << b;
        ASSERT_EQ (p[3], h.proc.overThreshold.load() ? 1.0f : 0.0f) << "block " << b;
        if (b == 59)
        {
            // Left loud and right quiet, unlinked: only the left channel is reduced.
            EXPECT_NEAR (p[2], localReductionDb (0.5f, -40.0f, 4.0f), 1e-3f);
            EXPECT_EQ (p[4], 0.0f);
        }
        sawOver = sawOver || p[3] == 1.0f;
        sawUnder = sawUnder || (sawOver && p[3] == 0.0f);
    }
    EXPECT_TRUE (sawOver);
    EXPECT_TRUE (sawUnder);
    EXPECT_EQ (h.slotParams()[3], 0.0f) << "quiet again";
}

//==============================================================================
// A Sum on another Bus is seen in the Bus mask but does not drive this Send.

TEST (SendBusMask, SumsOnOtherBusesShowInTheMaskOnly)
{
    struct Case
    {
        std::vector<int> sumBuses;
        uint16_t expectedMask;
    };
    const Case cases[] = { { { 3 }, 1u << 3 }, { { 3, 0 }, (1u << 3) | 1u }, { { 15, 7 }, (1u << 15) | (1u << 7) } };
    for (const auto& c : cases)
    {
        SendHarness h (256);
        std::vector<std::unique_ptr<SimulatedSum>> sums;
        for (size_t i = 0; i < c.sumBuses.size(); ++i)
        {
            auto s = joinedOnly();
            s.bus = c.sumBuses[i];
            s.makeupDb = 6.0f;
            sums.push_back (std::make_unique<SimulatedSum> (kSumSlot + (int) i, s));
        }
        h.run (24, constantInput (0.5f));
        EXPECT_EQ (h.proc.busMask.load(), c.expectedMask);
        const bool followsOne = c.sumBuses.end() != std::find (c.sumBuses.begin(), c.sumBuses.end(), 0);
        EXPECT_NEAR (h.out (h.next - 1), followsOne ? 0.5f * dbToGain (6.0f) : 0.5f, 1e-5f);

        // A Sum that moves to Bus 5 in place shows there from the next block.
        auto moved = sums[0]->settings;
        moved.bus = 5;
        sums[0]->setSettings (moved);
        h.run (1, constantInput (0.5f));
        EXPECT_EQ (h.proc.busMask.load(), (uint16_t) ((c.expectedMask & ~(1u << c.sumBuses[0])) | (1u << 5)));
    }
}
