/*
 * Checks how the Send decodes a Sum's published slot parameters: a float block, built by
 * zqrtest::sumSlotParams from SumSettings or filled by hand, goes through decodeSumSettings, while
 * helper functions turn single floats into a bus number, an identity and a mix word. The cases pin
 * rounding, clamping, and the fallbacks for NaN, infinity and out-of-range values.
 */
#include "send/RemoteSettings.h"
#include "support/SimulatedSum.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace sendbridge;
using namespace slotconv;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST (RemoteSettingsDecoding, BusRoundsHalfUpAndClamps)
{
    // Halves round up (2.5 gives 3, 2.49 gives 2) and results clamp to 0..15; NaN and +infinity
    // both give 0, yet a large finite 1e12 gives 15.
    const std::pair<float, int> cases[] = { { 2.5f, 3 }, { 2.49f, 2 }, { 15.7f, 15 }, { -3.0f, 0 },
                                            { -0.6f, 0 }, { kNaN, 0 }, { kInf, 0 }, { 1e12f, 15 } };
    for (const auto& [v, bus] : cases)
        EXPECT_EQ (busFromFloat (v), bus) << v;
}

TEST (RemoteSettingsDecoding, IdentityRoundTripsAndRejectsMarkersWithoutOne)
{
    // Identities 1 through 65535 must survive encoding and decoding; 0, 4, 5 and NaN decode to 0.
    for (int id : { 1, 2, 777, 32768, 65534, 65535 })
        EXPECT_EQ (decodeSendIdentity (encodeSendIdentity (id)), id);
    EXPECT_EQ (decodeSendIdentity (0.0f), 0);
    EXPECT_EQ (decodeSendIdentity (4.0f), 0);
    EXPECT_EQ (decodeSendIdentity (5.0f), 0);
    EXPECT_EQ (decodeSendIdentity (kNaN), 0);
}

struct MixCase
{
    float word;
    float mix;
    bool nullTest;
};

TEST (RemoteSettingsDecoding, MixWordCarriesMixAndNullTest)
{
    // Per the cases, words from 0 to below 2 give the mix without null test, and words of 2 or
    // more subtract 2 and set it; the mix is capped at 1, so 3.5 gives 1 with null test, and
    // negatives or NaN give 0.
    const MixCase cases[] = { { 0.6f, 0.6f, false }, { 1.5f, 1.0f, false }, { 2.6f, 0.6f, true },
                              { 3.5f, 1.0f, true },  { -0.5f, 0.0f, false }, { kNaN, 0.0f, false },
                              { 0.0f, 0.0f, false } };
    for (const auto& c : cases)
    {
        zqrtest::SumSettings s;
        auto p = zqrtest::sumSlotParams (s);
        p[3] = c.word;
        const auto r = decodeSumSettings (p.data());
        EXPECT_NEAR (r.mix, c.mix, 1e-6f) << c.word;
        EXPECT_EQ (r.nullTest, c.nullTest) << c.word;
    }
}

TEST (RemoteSettingsDecoding, PackedLayoutCarriesCohesionEarlierLayoutDoesNot)
{
    for (float cohesion : { 0.0f, 15.0f / 31.0f, 0.5f, 1.0f })
    {
        zqrtest::SumSettings s;
        s.cohesion = cohesion;
        s.link = 0.3f;
        s.hpfHz = 150.0f;
        s.lpfHz = 9000.0f;
        const auto p = zqrtest::sumSlotParams (s);
        const auto r = decodeSumSettings (p.data());
        EXPECT_TRUE (r.packed);
        // Cohesion is quantised to 31 steps: 15/31 survives, while 0.5 becomes round (15.5) / 31 =
        // 16/31.
        EXPECT_NEAR (r.cohesion, std::round (cohesion * 31.0f) / 31.0f, 1e-6f);
    }

    zqrtest::SumSettings earlier;
    earlier.format = zqrtest::SumSettings::Format::earlier;
    earlier.cohesion = 1.0f;
    const auto p = zqrtest::sumSlotParams (earlier);
    const auto r = decodeSumSettings (p.data());
    EXPECT_FALSE (r.packed);
    EXPECT_EQ (r.cohesion, 0.0f);
    EXPECT_TRUE (sumSuppliesSettings (4.0f));
    EXPECT_FALSE (sumSuppliesSettings (2.9f));
    EXPECT_FALSE (sumSuppliesSettings (kNaN));
}

TEST (RemoteSettingsDecoding, NonFiniteAndOutOfRangeValuesGetTheirDefaults)
{
    float p[16];
    // Every entry but p[0] and p[15] is NaN, and each field decoded from one must come back as the
    // default listed below.
    std::fill (p, p + 16, kNaN);
    p[0] = 2.0f;
    p[15] = 4.0f;
    const auto r = decodeSumSettings (p);
    EXPECT_EQ (r.activeSends, 0);
    EXPECT_FLOAT_EQ (r.compressor.thresholdDb, -18.0f);
    EXPECT_FLOAT_EQ (r.compressor.ratio, 4.0f);
    EXPECT_FLOAT_EQ (r.compressor.kneeDb, 6.0f);
    EXPECT_FLOAT_EQ (r.compressor.attackMs, 10.0f);
    EXPECT_FLOAT_EQ (r.compressor.releaseMs, 200.0f);
    EXPECT_FALSE (r.compressor.autoRelease);
    EXPECT_EQ (r.makeupDb, 0.0f);
    EXPECT_EQ (r.compressor.collapse, 0.0f);
    EXPECT_EQ (r.busLevelDb, 0.0f);
    EXPECT_EQ (r.compressor.detector, 0u);
    EXPECT_EQ (r.mode, 0);
    EXPECT_TRUE (r.sumFound);

    // Zeroed, with a few entries far out of range: makeup clamps to 24, collapse to 1 and mode to
    // 3, and the zeroed filter entries come back as 20 Hz and 20000 Hz.
    float q[16] {};
    q[0] = 2.0f;
    q[2] = -4.0f;
    q[10] = 40.0f;
    q[11] = 3.0f;
    q[13] = 7.0f;
    q[14] = 2.5f;
    q[15] = 4.0f;
    const auto clamped = decodeSumSettings (q);
    EXPECT_EQ (clamped.activeSends, 0);
    EXPECT_FLOAT_EQ (clamped.makeupDb, 24.0f);
    EXPECT_FLOAT_EQ (clamped.compressor.collapse, 1.0f);
    EXPECT_EQ (clamped.compressor.detector, 1u);
    EXPECT_EQ (clamped.mode, 3);
    EXPECT_FALSE (clamped.compressor.adaptive);
    EXPECT_FLOAT_EQ (clamped.compressor.hpfHz, 20.0f);
    EXPECT_FLOAT_EQ (clamped.compressor.lpfHz, 20000.0f);
}
} // namespace
