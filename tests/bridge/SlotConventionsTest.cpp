/*
 * Checks that the packed Sum code round-trips: every code through its float marker, and the four
 * fields through packing and unpacking onto their steps of 0 to 31.
 */
#include "bridge/SlotConventions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Neighbouring codes lie about two float steps apart near 5, so every one must survive the float.
TEST (SlotConventions, EverySumCodeSurvivesTheMarker)
{
    // Stops at the first code that fails, so a failure reports only that code.
    int firstBad = -1;
    for (int code = 0; code < slotconv::kSumCodeSize && firstBad < 0; ++code)
        if (slotconv::decodeSumCode (slotconv::encodeSumCode (code)) != code)
            firstBad = code;
    EXPECT_EQ (firstBad, -1);
}

TEST (SlotConventions, PackedFieldsComeBackToTheirSteps)
{
    struct Case { float cohesion, link, hpf, lpf; float cohesionBack, linkBack, hpfBack, lpfBack; };
    // 0.5 rounds to step 16 of 31, and 200 Hz and 2000 Hz sit halfway up their hundredfold scales,
    // so both come back at step 16 as well.
    const Case cases[] = {
        { 0.0f, 1.0f, 20.0f, 20000.0f, 0.0f, 1.0f, 20.0f, 20000.0f },
        { 1.0f, 0.0f, 2000.0f, 200.0f, 1.0f, 0.0f, 2000.0f, 200.0f },
        { 0.5f, 0.5f, 200.0f, 2000.0f, 16.0f / 31.0f, 16.0f / 31.0f, 20.0f * std::pow (100.0f, 16.0f / 31.0f),
          200.0f * std::pow (100.0f, 16.0f / 31.0f) },
        { -1.0f, 2.0f, 5.0f, 90000.0f, 0.0f, 1.0f, 20.0f, 20000.0f },   // out of range pins to the ends
    };
    for (const auto& c : cases)
    {
        const auto f = slotconv::unpackSumCode (slotconv::packSumCode (c.cohesion, c.link, c.hpf, c.lpf));
        EXPECT_FLOAT_EQ (f.cohesion, c.cohesionBack) << c.cohesion;
        EXPECT_FLOAT_EQ (f.lrLink, c.linkBack) << c.link;
        // The tolerance is relative because the expected frequencies come from a power.
        EXPECT_NEAR (f.hpfHz, c.hpfBack, c.hpfBack * 1e-5f) << c.hpf;
        EXPECT_NEAR (f.lpfHz, c.lpfBack, c.lpfBack * 1e-5f) << c.lpf;
    }
}
} // namespace
