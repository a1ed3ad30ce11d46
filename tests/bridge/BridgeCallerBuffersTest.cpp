// The bridge writes into memory it does not own: the 16 values of a slot and the caller's
// buffers. A count above 16 must stop at 16, and a refused read must leave the buffer as it was.
#include "support/BridgeTestRegion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ab = audiobridge;

namespace
{
// Registered during static initialisation, so the region is named before main runs any test;
// Google Test takes ownership of the environment.
auto* const region = ::testing::AddGlobalTestEnvironment (new zqrtest::BridgeTestRegion ("buffers"));

// Caller buffers are prefilled with this value, and any element that no longer equals it was
// written by the bridge.
constexpr float kUntouched = -777.0f;

class BridgeCallerBuffers : public ::testing::Test
{
protected:
    // Releases every slot first, so the claim below does not depend on what an earlier test or an
    // earlier run left in the region.
    void SetUp() override
    {
        ASSERT_NE (ab::Bridge::get(), nullptr);
        for (int i = 0; i < ab::kNumSlots; ++i)
            ab::releaseSlot (i);
        slot = ab::claimSlot (15);
        ASSERT_GE (slot, 0);
    }
    void TearDown() override { ab::releaseSlot (slot); }

    // Reads the shared slot directly rather than through the API, so the checks see exactly what
    // the bridge stored, including the fields after the 16 values.
    ab::Slot& raw() const { return ab::Bridge::get()[slot]; }

    int slot = -1;
};
} // namespace

TEST_F (BridgeCallerBuffers, SetSlotParamsWithMoreThanSixteenValuesStopsAtSixteen)
{
    // Eight known samples at position 0 give the ring and the rate fixed contents, so an overrun
    // of the 16 values would show as a change in them.
    std::vector<float> ring (8);
    for (int j = 0; j < 8; ++j)
        ring[(size_t) j] = 10.0f + (float) j;
    ab::publish (slot, 0, ring.data(), ring.data(), 8, 44100.0, 0);

    // Counts just past the limit, well past it, and four times it.
    for (const int count : { 17, 20, 64 })
    {
        std::vector<float> values ((size_t) count);
        for (int i = 0; i < count; ++i)
            values[(size_t) i] = 100.0f + (float) i;
        ab::setSlotParams (slot, values.data(), count);

        // The first 16 caller values must be the ones kept, 100 to 115 here.
        for (int i = 0; i < ab::kNumParams; ++i)
            EXPECT_EQ (raw().params[i], 100.0f + (float) i) << "count " << count << " value " << i;
        // What follows the values in the slot: the rate and the start of the first ring.
        EXPECT_EQ (raw().rate, 44100.0f) << "count " << count;
        for (int j = 0; j < 8; ++j)
            EXPECT_EQ (raw().ringA[j], 10.0f + (float) j) << "count " << count << " ring " << j;
    }
}

TEST_F (BridgeCallerBuffers, GetSlotInfoWithMoreThanSixteenValuesFillsOnlySixteen)
{
    float params[ab::kNumParams];
    for (int i = 0; i < ab::kNumParams; ++i)
        params[i] = 1.0f + (float) i;
    ab::setSlotParams (slot, params, ab::kNumParams);

    for (const int count : { 17, 40 })
    {
        // Every element from index 16 on must still hold kUntouched after the call; with count 40
        // that is 24 elements.
        std::vector<float> values ((size_t) count, kUntouched);
        // The info output is skipped with nullptr, and the call must still succeed.
        ASSERT_TRUE (ab::getSlotInfo (slot, nullptr, values.data(), count));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ (values[(size_t) i], i < ab::kNumParams ? 1.0f + (float) i : kUntouched)
                << "count " << count << " value " << i;
    }
}

TEST_F (BridgeCallerBuffers, ARefusedReadLeavesTheCallersBuffersAsTheyWere)
{
    std::vector<float> audio (512);
    for (int j = 0; j < 512; ++j)
        audio[(size_t) j] = 0.25f + (float) j;
    ab::publish (slot, 0, audio.data(), audio.data(), 512, 48000.0, 1000); // positions 1000 .. 1511
    float params[ab::kNumParams] = { 1.0f, 3.0f, 5.0f };
    ab::setSlotParams (slot, params, ab::kNumParams);

    struct Case
    {
        const char* what;
        bool latest;
        int count;
        int64_t position;
        bool release;
    };
    // The exact window 1100 to 1163 lies inside the written range, so in the free-slot cases only
    // the release can cause the refusal; the first case asks for 1500 to 1563, past the last
    // written position 1511.
    const Case cases[] = {
        { "window ends after the write position", false, 64, 1500, false },
        { "negative position", false, 64, -64, false },
        { "latest: more than was ever written", true, 1600, 0, false },
        { "free slot, exact window", false, 64, 1100, true },
        { "free slot, latest", true, 64, 0, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.release)
            ab::releaseSlot (slot);
        std::vector<float> a ((size_t) c.count, kUntouched), b ((size_t) c.count, kUntouched);
        // Sentinel for the end position, which a refused readLatestSlot must leave unwritten.
        int64_t end = -5;
        const bool ok = c.latest ? ab::readLatestSlot (slot, a.data(), b.data(), c.count, &end)
                                 : ab::readSlot (slot, a.data(), b.data(), c.count, c.position);
        EXPECT_FALSE (ok);
        EXPECT_EQ (end, -5);
        EXPECT_TRUE (std::all_of (a.begin(), a.end(), [] (float v) { return v == kUntouched; }));
        EXPECT_TRUE (std::all_of (b.begin(), b.end(), [] (float v) { return v == kUntouched; }));
        // Reclaims the same index, so later cases and TearDown work on a slot this test owns
        // again.
        if (c.release)
            ASSERT_TRUE (ab::claimSlotAt (slot));
    }

    // The slot values of a free slot are not handed out either.
    ab::releaseSlot (slot);
    std::vector<float> values (ab::kNumParams, kUntouched);
    int info = -5;
    EXPECT_FALSE (ab::getSlotInfo (slot, &info, values.data(), ab::kNumParams));
    EXPECT_EQ (info, -5);
    EXPECT_TRUE (std::all_of (values.begin(), values.end(), [] (float v) { return v == kUntouched; }));
    ASSERT_TRUE (ab::claimSlotAt (slot));
}
