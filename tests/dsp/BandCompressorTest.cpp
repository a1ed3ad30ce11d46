#include "dsp/ZQRBandCompressor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kRate = 48000.0;

ZQRBandCompressor makeCompressor (const ZQRBandCompressor::Params& p, double rate = kRate)
{
    ZQRBandCompressor c;
    c.setParams (p);
    c.prepare (rate);
    return c;
}

float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

// Feeds a constant level long enough for every smoother to settle and returns the last result.
float settle (ZQRBandCompressor& c, float sample, int samples = 48000 * 4)
{
    float gr = 0.0f;
    for (int i = 0; i < samples; ++i)
        gr = c.processStereoSample (sample, sample);
    return gr;
}
} // namespace

TEST (BandCompressorDc, SixDbOverHardKneeSettlesAtFourAndAHalfWithAttackTimeConstant)
{
    ZQRBandCompressor::Params p;
    p.thresholdDb = -20.0f;
    p.ratio = 4.0f;
    p.kneeDb = 0.0f;
    p.attackMs = 10.0f;
    auto c = makeCompressor (p);

    const float in = dbToGain (-14.0f);
    const int oneTau = (int) (0.010 * kRate);
    float gr = 0.0f;
    for (int i = 0; i < oneTau; ++i)
        gr = c.processStereoSample (in, in);
    EXPECT_NEAR (gr, 4.5f * (1.0f - std::exp (-1.0f)), 0.02f);

    EXPECT_NEAR (settle (c, in), 4.5f, 1.0e-3f);
}
