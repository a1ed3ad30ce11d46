// Where the Send's audio, its published audio and the Sum's decision meet on the timeline.
#include "SendHarness.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using namespace zqrtest;

constexpr int kSumSlot = 9;

// Settings under which the Send's output follows only the published joined decision.
SumSettings joinedOnly()
{
    SumSettings s;
    s.thresholdDb = 60.0f; // the local detectors never reduce
    s.cohesion = 1.0f;     // the joined decision is applied as it is
    return s;
}

struct ClickCase
{
    int block;
    int offset;
};

std::ostream& operator<< (std::ostream& os, const ClickCase& c) { return os << "block " << c.block << " offset " << c.offset; }

class SendClickAlignment : public ::testing::TestWithParam<ClickCase> {};

TEST_P (SendClickAlignment, ClickLeavesOneLatencyLaterWithTheDecisionStampedAtItsPosition)
{
    // The host block length and the click's offset inside its block.
    const auto [block, offset] = GetParam();
    SendHarness h (block);
    SimulatedSum sum (kSumSlot, joinedOnly());
    // A decision that differs from one position to the next, so a misalignment shows.
    auto decision = [] (int64_t p) { return 3.0f + (float) (p % 7); };
    h.followWith (sum, decision, decision);

    const int latency = h.latency();
    // The latency is expected to be four host blocks, for example 256 samples for 64-sample
    // blocks.
    ASSERT_EQ (latency, 4 * block);
    // Warm-up covers the latency plus 2000 samples. For block 64: (256 + 2000) / 64 + 1 = 36
    // blocks.
    const int warmBlocks = (latency + 2000) / block + 1;
    const int64_t click = h.next + (int64_t) warmBlocks * block + offset;
    // For block 64 with offset 37, this runs 36 + (256 + 37) / 64 + 3 = 43 blocks, so the click
    // has fully left the delay.
    h.run (warmBlocks + (latency + offset) / block + 3, [click] (int64_t q, int) { return q == click ? 1.0f : 0.0f; });

    for (int ch = 0; ch < 2; ++ch)
        for (int64_t q = click - 8; q <= click + latency + 8; ++q)
        {
            // Only one output sample may be non-zero: the one at click + latency. It is scaled by
            // the decision stamped at the click's input position, so for a click where p % 7 == 2
            // the gain is that of -5 dB.
            const float expected = q == click + latency ? dbToGain (-decision (click)) : 0.0f;
            ASSERT_NEAR (h.out (q, ch), expected, 1e-6f) << "position " << q << " channel " << ch;
        }
}

// The cases include offset 0, the last sample of a block (255 of 256) and a block as short as 8.
INSTANTIATE_TEST_SUITE_P (Blocks, SendClickAlignment,
                          ::testing::Values (ClickCase { 8, 3 }, ClickCase { 64, 0 }, ClickCase { 64, 37 },
                                             ClickCase { 256, 255 },
                                             ClickCase { 512, 100 }));

TEST (SendClickAlignmentUnevenBlocks, HostBlocksShorterThanAnnouncedKeepAudioAndDecisionAligned)
{
    SendHarness h (256);
    SimulatedSum sum (kSumSlot, joinedOnly());
    auto decision = [] (int64_t p) { return 3.0f + (float) (p % 7); };
    // Publishes generously behind the host position, whatever the block length.
    h.beforeBlock = [&] (int64_t pos, int) { sum.publishDecision (pos - 4096, 4096, decision, decision); };

    const int latency = h.latency();
    // The lengths cycle through values both shorter and longer than the announced 256, down to a
    // single sample.
    const int lengths[] = { 100, 256, 37, 200, 1 };
    const int64_t click = h.next + 6000;
    auto input = [click] (int64_t q, int) { return q == click ? 1.0f : 0.0f; };
    // The position is advanced by hand because runBlock takes an explicit position and length.
    for (int b = 0; h.next < click + latency + 600; ++b)
    {
        const int n = lengths[b % 5];
        h.runBlock (h.next, input, n);
        h.next += n;
    }

    for (int64_t q = click - 8; q <= click + latency + 8; ++q)
    {
        const float expected = q == click + latency ? dbToGain (-decision (click)) : 0.0f;
        ASSERT_NEAR (h.out (q, 1), expected, 1e-6f) << "position " << q;
    }
}

struct LateCase
{
    int blocksLate;
    bool used;
};

std::ostream& operator<< (std::ostream& os, const LateCase& c) { return os << c.blocksLate << " blocks late"; }

class SendLateDecision : public ::testing::TestWithParam<LateCase> {};

TEST_P (SendLateDecision, NewestDecisionStandsInWhenAtMostEightBlocksLate)
{
    const int late = GetParam().blocksLate;
    const bool used = GetParam().used;
    const int block = 256;
    SendHarness h (block);
    SimulatedSum sum (kSumSlot, joinedOnly());
    const int latency = h.latency();
    // A Sum that always ends its decision `late` blocks before the window the Send wants.
    h.beforeBlock = [&] (int64_t pos, int n)
    {
        // The window published ends `late` blocks before the one the Send reads. For late 3 with
        // 256-sample blocks and latency 1024, it starts at pos - 1024 - 768.
        sum.publishConstant (pos - latency - (int64_t) late * n, n, 12.0f, 12.0f);
    };
    h.run (16, constantInput (0.5f));

    EXPECT_EQ (h.proc.decisionRead.load(), used);
    // When the decision is used, 0.5 at -12 dB gives about 0.126; otherwise the constant input
    // passes through as 0.5.
    const float expected = used ? 0.5f * dbToGain (-12.0f) : 0.5f;
    EXPECT_NEAR (h.out (h.next - 1), expected, 1e-6f);
}

// The cases straddle the limit: 8 blocks late is still used, 9 is not.
INSTANTIATE_TEST_SUITE_P (Lateness, SendLateDecision,
                          ::testing::Values (LateCase { 0, true }, LateCase { 3, true }, LateCase { 8, true },
                                             LateCase { 9, false }, LateCase { 40, false }));

struct JumpCase
{
    int64_t position;
    bool engaged;
};

std::ostream& operator<< (std::ostream& os, const JumpCase& c) { return os << "position " << c.position; }

class SendBelowLatency : public ::testing::TestWithParam<JumpCase> {};

TEST_P (SendBelowLatency, PositionBelowTheLatencyReadsNothingAndDoesNotEngage)
{
    const int block = 512; // latency 2048
    SendHarness h (block);
    auto settings = joinedOnly();
    // With zero cohesion the output carries the 6 dB makeup only while engaged, about 0.25 × 2.
    settings.cohesion = 0.0f;
    settings.makeupDb = 6.0f; // audible exactly while engaged
    SimulatedSum sum (kSumSlot, settings);
    h.followWith (sum, [] (int64_t) { return 0.0f; }, [] (int64_t) { return 0.0f; });

    h.run (12, constantInput (0.25f));
    // Confirms the Send is engaged before the position jump.
    ASSERT_NEAR (h.out (h.next - 1), 0.25f * dbToGain (6.0f), 1e-5f);

    const auto [position, engaged] = GetParam();
    // Positions 0 and 1000, and the next block at 1000 + 512, all lie below the 2048 latency, so
    // the position the Send would read is negative. At 4000 it reads from 1952.
    h.runBlock (position, constantInput (0.25f));
    h.runBlock (position + block, constantInput (0.25f));

    if (! engaged)
        EXPECT_FALSE (h.proc.decisionRead.load());
    // Last sample of the second block after the jump.
    const float last = h.buffer.getSample (0, block - 1);
    EXPECT_NEAR (last, engaged ? 0.25f * dbToGain (6.0f) : 0.25f, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P (Positions, SendBelowLatency,
                          ::testing::Values (JumpCase { 0, false }, JumpCase { 1000, false },
                                             JumpCase { 4000, true }));

TEST (SendTwoSums, HighestSlotSuppliesSettingsAndAnotherMayProvideTheDecision)
{
    for (const bool upperPublishes : { false, true })
    {
        SendHarness h (256);
        auto upperSettings = joinedOnly();
        upperSettings.mode = 3;
        // Slot 7 is above the other Sum's slot 3, and its mode is the one the test expects the
        // Send to report.
        SimulatedSum upper (7, upperSettings);

        auto lowerSettings = joinedOnly();
        lowerSettings.mode = 2;
        lowerSettings.cohesion = 0.0f;
        lowerSettings.makeupDb = 6.0f; // would show if these settings were taken
        SimulatedSum lower (3, lowerSettings);

        h.beforeBlock = [&] (int64_t pos, int n)
        {
            // The lower Sum always publishes 12 dB. The upper one publishes 6 dB only in the
            // second pass, so 12 dB in the first pass shows the decision can come from the lower
            // Sum.
            lower.publishConstant (pos - 2 * n, n, 12.0f, 12.0f);
            if (upperPublishes)
                upper.publishConstant (pos - 2 * n, n, 6.0f, 6.0f);
        };
        h.run (14, constantInput (0.5f));

        EXPECT_EQ (h.proc.distributionMode.load(), 3);
        EXPECT_TRUE (h.proc.decisionRead.load());
        EXPECT_EQ (h.proc.busMask.load(), 1u);
        const float joinedDb = upperPublishes ? 6.0f : 12.0f;
        EXPECT_NEAR (h.out (h.next - 1), 0.5f * dbToGain (-joinedDb), 1e-6f) << "upper publishes: " << upperPublishes;
    }
}

class SendWithoutSlot : public ::testing::TestWithParam<int> {};

// All 15 Send slots taken: the host still compensates the reported latency, so the Send
// delays by exactly that and changes nothing else (no trim, no processing).
TEST_P (SendWithoutSlot, DelaysByExactlyItsLatencyAndOtherwiseLeavesTheAudioUntouched)
{
    const int block = GetParam();
    std::vector<int> taken;
    // claimSlot is called until it returns a negative value, leaving no slot for the Send built
    // below.
    for (int s = audiobridge::claimSlot (15); s >= 0; s = audiobridge::claimSlot (15))
        taken.push_back (s);

    {
        // The inner scope destroys the harness before the claimed slots are released.
        SendHarness h (block);
        EXPECT_EQ (h.proc.getSlot(), -1);
        ASSERT_EQ (h.latency(), 4 * block);
        // A trim of -12 dB would change the level if it were applied; expectOnlyDelayed shows it
        // is not.
        h.setParam ("inputtrim", -12.0f);
        // The click falls inside the fourth block at offset block / 3, which is 0 when the block
        // is one sample.
        const int64_t click = h.next + 3 * block + block / 3;
        const auto input = clickOverTone (click);
        expectOnlyDelayed (h, click, input, block);
    }

    // Releasing the slots leaves them free for later tests in this executable.
    for (int s : taken)
        audiobridge::releaseSlot (s);
}

INSTANTIATE_TEST_SUITE_P (Blocks, SendWithoutSlot, ::testing::Values (1, 64, 512));

TEST (SendLongBlock, ProcessesTheFirst65536SamplesAndLeavesTheRest)
{
    SendHarness h (512);
    // A ramp that differs per position and channel, so any misplaced sample shows.
    auto input = [] (int64_t q, int ch) { return (float) ((q + ch) % 1000) / 1000.0f; };
    const int64_t pos = 200000;
    // A 100000-sample block, far longer than the prepared 512.
    h.runBlock (pos, input, 100000);

    for (int k = 65536; k < 100000; ++k)
        ASSERT_EQ (h.buffer.getSample (0, k), input (pos + k, 0)) << k;
    // The check starts at k = latency because earlier outputs come from input before pos, which
    // the ramp here does not describe.
    for (int k = h.latency(); k < 65536; ++k)
        ASSERT_EQ (h.buffer.getSample (1, k), input (pos + k - h.latency(), 1)) << k;

    int64_t end = 0;
    ASSERT_TRUE (audiobridge::getSlotWriteEnd (h.proc.getSlot(), &end));
    // Only the processed first 65536 samples are published.
    EXPECT_EQ (end, pos + 65536);
}

TEST (SendPrepare, SecondPrepareReportsNewLatencyAndClearsTheDelayLines)
{
    SendHarness h (512);
    EXPECT_EQ (h.latency(), 2048);
    h.run (10, constantInput (0.5f));
    // After 10 blocks (5120 samples, more than the 2048 latency), the output equals the input
    // exactly.
    ASSERT_EQ (h.out (h.next - 1), 0.5f);

    // Preparing again with 256-sample blocks gives latency 1024.
    h.proc.prepareToPlay (48000.0, 256);
    EXPECT_EQ (h.latency(), 1024);
    SendHarness::Input input = constantInput (0.5f);
    std::vector<float> out;
    for (int b = 0; b < 6; ++b)
    {
        h.runBlock (h.next, input, 256);
        h.next += 256;
        out.insert (out.end(), h.buffer.getReadPointer (0), h.buffer.getReadPointer (0) + 256);
    }
    // A silent first 1024 samples shows the old 0.5 content was cleared from the delay lines.
    for (int k = 0; k < 1024; ++k)
        ASSERT_EQ (out[(size_t) k], 0.0f) << k;
    for (int k = 1024; k < (int) out.size(); ++k)
        ASSERT_EQ (out[(size_t) k], 0.5f) << k;
}

TEST (SendPublishing, PublishesTrimmedAudioAndItsOwnValuesAtTheHostPosition)
{
    SendHarness h (256);
    h.setParam ("inputtrim", -6.0f);
    h.setParam ("bus", 4.0f);
    // Channel 1 cycles through 0, -0.25 and -0.5 by position modulo 3.
    h.run (4, [] (int64_t q, int ch) { return ch == 0 ? 0.5f : -0.25f * (float) (q % 3); });

    std::vector<float> a (256), b (256);
    // Reads the last published block, positions h.next - 256 up to h.next.
    ASSERT_TRUE (audiobridge::readSlot (h.proc.getSlot(), a.data(), b.data(), 256, h.next - 256));
    const float trim = dbToGain (-6.0f);
    for (int k = 0; k < 256; ++k)
    {
        ASSERT_NEAR (a[(size_t) k], 0.5f * trim, 1e-6f);
        ASSERT_NEAR (b[(size_t) k], -0.25f * (float) ((h.next - 256 + k) % 3) * trim, 1e-6f);
    }

    const auto p = h.slotParams();
    EXPECT_EQ (p[0], 1.0f);
    // Slot parameter 1 carries the bus value set above, and parameter 15 the encoded feed
    // identity.
    EXPECT_EQ (p[1], 4.0f);
    EXPECT_EQ (slotconv::decodeSendIdentity (p[15]), h.proc.getFeedIdentity());
    EXPECT_EQ (h.proc.myIndex.load(), 1);

    // Without a position nothing new is published.
    int64_t before = 0, after = 0;
    audiobridge::getSlotWriteEnd (h.proc.getSlot(), &before);
    h.runBlock (-1, constantInput (0.5f));
    audiobridge::getSlotWriteEnd (h.proc.getSlot(), &after);
    EXPECT_EQ (after, before);
    // The block without a position also reads no decision.
    EXPECT_FALSE (h.proc.decisionRead.load());
}
} // namespace
