/*
 * Unit tests for ZQRBandCompressor at 48 kHz, driven through its public members. The static curve
 * is checked through outputLevelDb, both at known points and against the settled reduction from
 * processStereoSample. Time constants are measured by feeding constant levels or silence for set
 * numbers of samples and reading the reduction, the attacking and releasing flags, levelDb,
 * effectiveRatio and collapseDb. makeCompressor calls setParams before prepare. Other tests call
 * them again in chosen orders to show that setParams sanitises and keeps state, that prepare
 * clears it, and that cached coefficients follow every change.
 */
#include "dsp/ZQRBandCompressorSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The default rate; settle's default of 48000 * 4 samples is four seconds at this rate.
constexpr double kRate = 48000.0;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

using Params = ZQRBandCompressor::Params;

// setParams comes before prepare, the order every test relies on. Returning by value needs the
// compressor to be copyable or movable.
ZQRBandCompressor makeCompressor (const Params& p, double rate = kRate)
{
    ZQRBandCompressor c;
    c.setParams (p);
    c.prepare (rate);
    return c;
}

// Converts dB to a linear amplitude; -14 dB gives about 0.1995.
float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

// Feeds a constant level long enough for every smoother to settle and returns the last result.
float settle (ZQRBandCompressor& c, float sample, int samples = 48000 * 4)
{
    float gr = 0.0f;
    // Both channels get the same sample, so the linked level sees one value.
    for (int i = 0; i < samples; ++i)
        gr = c.processStereoSample (sample, sample);
    return gr;
}

// A 1 ms attack lets settle converge quickly; the other fields keep the Params defaults.
Params curveParams (float thresholdDb, float ratio, float kneeDb, bool adaptive)
{
    Params p;
    p.thresholdDb = thresholdDb;
    p.ratio = ratio;
    p.kneeDb = kneeDb;
    p.adaptive = adaptive;
    p.attackMs = 1.0f;
    return p;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Static curve and the reduction the envelope settles at.

TEST (BandCompressorCurve, KnownPointsOfTheStaticCurve)
{
    struct Case { const char* name; float thr, ratio, knee; bool adaptive; float inDb, outDb; };
    // Worked soft-knee points with threshold -20, ratio 4 and knee 6. At the threshold, x = 0
    // gives -0.75 * 3^2 / 12 = -0.5625. At the upper edge, x = 3 gives 3 - 2.25 = 0.75. Above the
    // knee, x = 12 becomes 3, giving -17.
    const Case cases[] = {
        { "soft knee at threshold", -20, 4, 6, false, -20, -20.5625f },
        { "soft knee lower edge", -20, 4, 6, false, -23, -23 },
        { "below soft knee", -20, 4, 6, false, -40, -40 },
        { "soft knee upper edge", -20, 4, 6, false, -17, -20 + 0.75f },
        { "above soft knee", -20, 4, 6, false, -8, -17 },
        { "hard knee at threshold", -20, 4, 0, false, -20, -20 },
        { "hard knee above", -20, 4, 0, false, -14, -18.5f },
        { "adaptive below ratio", -20, 2, 0, true, -18, -19 },
        { "ratio below one counts as one", -20, 0.5f, 0, false, -5, -5 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ZQRBandCompressor::outputLevelDb (c.inDb, c.thr, c.ratio, c.knee, c.adaptive), c.outDb, 1.0e-5f) << c.name;
}

TEST (BandCompressorCurve, AdaptiveCurveSlopeFollowsTheRisingRatio)
{
    // The integral must be the antiderivative of 1 / R(u): its slope at x equals 1 / R(x),
    // and it joins the straight part continuously at P = max(R, knee end).
    struct Case { float ratio, knee, x; };
    // The case with ratio 1.5 and knee 12 puts the joining point P at the knee's end, 6, which
    // lies above R.
    const Case cases[] = { { 2, 0, 8 }, { 2, 0, 30 }, { 4, 0, 12 }, { 1.5f, 12, 20 }, { 20, 6, 40 } };
    for (const auto& c : cases)
    {
        const auto y = [&] (double x) { return (double) ZQRBandCompressor::outputLevelDb ((float) x, 0, c.ratio, c.knee, true); };
        const double h = 0.05;
        // A central difference with h = 0.05 dB estimates the curve's slope at x.
        const double slope = (y (c.x + h) - y (c.x - h)) / (2 * h);
        // The rising ratio is R(x) = R + (2x/R + R/x)/3; for R = 2 and x = 8 it is 4.75, so the
        // expected slope is about 0.21.
        const double rising = c.ratio + (2.0 * c.x / c.ratio + c.ratio / c.x) / 3.0;
        EXPECT_NEAR (slope, 1.0 / rising, 2.0e-3) << "ratio " << c.ratio << " x " << c.x;

        const float p = std::max (c.ratio, c.knee / 2);
        // Just past P the output must equal the straight part's P/R; for R = 2 that is 1.
        EXPECT_NEAR (y (p + 1.0e-3), p / c.ratio, 1.0e-3) << "continuity at P, ratio " << c.ratio;
    }
}

TEST (BandCompressorCurve, SettledReductionEqualsInputMinusOutputLevel)
{
    struct Case { float thr, ratio, knee; bool adaptive; float inDb; };
    const Case cases[] = {
        { -20, 1.5f, 0, false, -10 },  { -20, 4, 0, false, -14 },   { -30, 20, 0, false, -6 },
        { -20, 4, 6, false, -21 },     { -20, 4, 6, false, -20 },   { -20, 8, 12, false, -15 },
        { -20, 2, 0, true, -12 },      { -20, 2, 0, true, -5 },     { -40, 1.5f, 6, true, -10 },
        { -30, 20, 6, true, 0 },       { -20, 4, 6, true, -19 },    { -20, 4, 0, false, -30 },
    };
    for (const auto& c : cases)
    {
        auto comp = makeCompressor (curveParams (c.thr, c.ratio, c.knee, c.adaptive));
        const float gr = settle (comp, dbToGain (c.inDb));
        // The expected value uses the measured levelDb rather than inDb, so detector error does
        // not mix into the reduction check; the level itself is checked on the next line.
        const float expected = comp.levelDb - ZQRBandCompressor::outputLevelDb (comp.levelDb, c.thr, c.ratio, c.knee, c.adaptive);
        EXPECT_NEAR (comp.levelDb, c.inDb, 1.0e-4f);
        EXPECT_NEAR (gr, expected, 1.0e-3f) << "thr " << c.thr << " ratio " << c.ratio << " knee " << c.knee
                                            << " adaptive " << c.adaptive << " in " << c.inDb;
    }
}

TEST (BandCompressorCurve, EffectiveRatio)
{
    struct Case { float ratio; bool adaptive; float overshoot, expected; };
    const Case cases[] = {
        { 2, true, 8, 4.75f },   // 2 + (8 + 0.25) / 3
        { 2, true, 1.5f, 2 },    // below R the plain ratio applies
        { 2, false, 8, 2 },
        { 4, true, 4, 4 + (2.0f + 1.0f) / 3 },
    };
    for (const auto& c : cases)
    {
        auto comp = makeCompressor (curveParams (-20, c.ratio, 0, c.adaptive));
        // effectiveRatio is read after a single sample with the right channel silent, so it must
        // come from that sample's level and not from a smoothed envelope.
        comp.processStereoSample (dbToGain (-20 + c.overshoot), 0.0f);
        EXPECT_NEAR (comp.effectiveRatio, c.expected, 1.0e-3f) << "ratio " << c.ratio << " overshoot " << c.overshoot;
    }
}

TEST (BandCompressorCurve, RatioWrittenDirectlyBetweenSamplesTakesEffect)
{
    // The owner overwrites the accepted ratio without setParams; the adaptive curve's cached
    // constants must follow it.
    for (bool adaptive : { false, true })
    {
        auto comp = makeCompressor (curveParams (-30, 2, 0, adaptive));
        const float in = dbToGain (-10);
        settle (comp, in);
        // Writing params directly skips setParams; the next sample must still use ratio 6.
        comp.params.ratio = 6.0f;
        const float gr = settle (comp, in);

        auto reference = makeCompressor (curveParams (-30, 6, 0, adaptive));
        // The result is compared with a compressor that had ratio 6 from the start.
        EXPECT_NEAR (gr, settle (reference, in), 1.0e-4f) << "adaptive " << adaptive;
    }
}

TEST (BandCompressorDc, SixDbOverHardKneeSettlesAtFourAndAHalfWithAttackTimeConstant)
{
    Params p = curveParams (-20, 4, 0, false);
    p.attackMs = 10.0f;
    auto c = makeCompressor (p);

    const float in = dbToGain (-14.0f);
    // One attack time constant: 480 samples at 48 kHz.
    const int oneTau = (int) (0.010 * kRate);
    float gr = 0.0f;
    for (int i = 0; i < oneTau; ++i)
    {
        gr = c.processStereoSample (in, in);
        // While the reduction is still rising, attacking must be set; the flag may drop only once
        // the reduction is within 0.1 dB of the 4.5 dB target.
        EXPECT_TRUE (c.attacking || gr > 4.4f);
    }
    // After one time constant the reduction is 4.5 * (1 - 1/e), about 2.84 dB.
    EXPECT_NEAR (gr, 4.5f * (1.0f - std::exp (-1.0f)), 0.01f);
    EXPECT_NEAR (settle (c, in), 4.5f, 1.0e-3f);
    EXPECT_FALSE (c.attacking);
    EXPECT_FALSE (c.releasing);
}

TEST (BandCompressorDc, ReleaseFollowsReleaseTimeConstantAndFlagsRelease)
{
    Params p = curveParams (-20, 4, 0, false);
    p.releaseMs = 100.0f;
    auto c = makeCompressor (p);
    // -8 dB is 12 dB over the threshold at 4:1, so the reduction settles at 9 dB.
    const float start = settle (c, dbToGain (-8));
    float gr = 0.0f;
    for (int i = 0; i < (int) (0.1 * kRate); ++i)
        gr = c.processStereoSample (0.0f, 0.0f);
    EXPECT_TRUE (c.releasing);
    // Silence drops the target to zero, so after 100 ms the reduction is start / e, about 3.31 dB.
    EXPECT_NEAR (gr / start, std::exp (-1.0f), 1.0e-3f);
}

// ---------------------------------------------------------------------------------------------
// Settings: sanitising, filter switching and state handling.

TEST (BandCompressorParams, NonFiniteAndOutOfRangeSettingsAreReplacedOrClamped)
{
    struct Case
    {
        const char* name;
        std::function<void (Params&)> set;
        std::function<float (const Params&)> get;
        float expected;
    };
    // NaN and infinities fall back to a default (threshold -18, ratio 4, knee 6, attack 10,
    // release 200, collapse 0, hpf 20, lpf 20000), while finite values outside the range are
    // clamped. A threshold of +inf gives -18, not the 60 dB ceiling. A detector other than 0 or 1
    // becomes 0.
    const Case cases[] = {
        { "threshold NaN", [] (Params& p) { p.thresholdDb = kNaN; }, [] (const Params& p) { return p.thresholdDb; }, -18 },
        { "threshold low", [] (Params& p) { p.thresholdDb = -500; }, [] (const Params& p) { return p.thresholdDb; }, -160 },
        { "threshold high", [] (Params& p) { p.thresholdDb = kInf; }, [] (const Params& p) { return p.thresholdDb; }, -18 },
        { "threshold 80", [] (Params& p) { p.thresholdDb = 80; }, [] (const Params& p) { return p.thresholdDb; }, 60 },
        { "ratio NaN", [] (Params& p) { p.ratio = kNaN; }, [] (const Params& p) { return p.ratio; }, 4 },
        { "ratio 0.2", [] (Params& p) { p.ratio = 0.2f; }, [] (const Params& p) { return p.ratio; }, 1 },
        { "ratio 1000", [] (Params& p) { p.ratio = 1000; }, [] (const Params& p) { return p.ratio; }, 100 },
        { "knee NaN", [] (Params& p) { p.kneeDb = kNaN; }, [] (const Params& p) { return p.kneeDb; }, 6 },
        { "knee negative", [] (Params& p) { p.kneeDb = -3; }, [] (const Params& p) { return p.kneeDb; }, 0 },
        { "knee 500", [] (Params& p) { p.kneeDb = 500; }, [] (const Params& p) { return p.kneeDb; }, 120 },
        { "attack NaN", [] (Params& p) { p.attackMs = kNaN; }, [] (const Params& p) { return p.attackMs; }, 10 },
        { "attack 0", [] (Params& p) { p.attackMs = 0; }, [] (const Params& p) { return p.attackMs; }, 0.03f },
        { "attack huge", [] (Params& p) { p.attackMs = 1e9f; }, [] (const Params& p) { return p.attackMs; }, 60000 },
        { "release NaN", [] (Params& p) { p.releaseMs = kNaN; }, [] (const Params& p) { return p.releaseMs; }, 200 },
        { "release 0", [] (Params& p) { p.releaseMs = 0; }, [] (const Params& p) { return p.releaseMs; }, 1 },
        { "release huge", [] (Params& p) { p.releaseMs = 1e9f; }, [] (const Params& p) { return p.releaseMs; }, 60000 },
        { "collapse NaN", [] (Params& p) { p.collapse = kNaN; }, [] (const Params& p) { return p.collapse; }, 0 },
        { "collapse negative", [] (Params& p) { p.collapse = -1; }, [] (const Params& p) { return p.collapse; }, 0 },
        { "collapse 3", [] (Params& p) { p.collapse = 3; }, [] (const Params& p) { return p.collapse; }, 1 },
        { "detector 7", [] (Params& p) { p.detector = 7; }, [] (const Params& p) { return (float) p.detector; }, 0 },
        { "detector 1", [] (Params& p) { p.detector = 1; }, [] (const Params& p) { return (float) p.detector; }, 1 },
        { "hpf NaN", [] (Params& p) { p.hpfHz = kNaN; }, [] (const Params& p) { return p.hpfHz; }, 20 },
        { "hpf 5", [] (Params& p) { p.hpfHz = 5; }, [] (const Params& p) { return p.hpfHz; }, 20 },
        { "hpf 5000", [] (Params& p) { p.hpfHz = 5000; }, [] (const Params& p) { return p.hpfHz; }, 2000 },
        { "lpf NaN", [] (Params& p) { p.lpfHz = kNaN; }, [] (const Params& p) { return p.lpfHz; }, 20000 },
        { "lpf 50", [] (Params& p) { p.lpfHz = 50; }, [] (const Params& p) { return p.lpfHz; }, 200 },
        { "lpf 30000", [] (Params& p) { p.lpfHz = 30000; }, [] (const Params& p) { return p.lpfHz; }, 20000 },
    };
    for (const auto& c : cases)
    {
        Params p;
        c.set (p);
        ZQRBandCompressor comp;
        comp.setParams (p);
        // setParams sanitises on its own, without prepare; the values are read back from params.
        EXPECT_FLOAT_EQ (c.get (comp.params), c.expected) << c.name;

        comp.prepare (kRate);
        // After prepare, each sanitised setting must still give a finite reduction over 4800
        // samples.
        EXPECT_TRUE (std::isfinite (settle (comp, 0.5f, 4800))) << c.name;
    }
}

TEST (BandCompressorParams, FilterSwitchesAtTheirBoundaries)
{
    struct Case { float hpf, lpf; bool hpOn, lpOn; };
    // The high-pass is off at 20.4 Hz and on at 20.6 Hz. The low-pass is off at 19900 Hz and on at
    // 19899 Hz.
    const Case cases[] = {
        { 20, 20000, false, false },    { 20.6f, 20000, true, false },  { 20.4f, 20000, false, false },
        { 5000, 20000, true, false },   { 20, 19900, false, false },    { 20, 19899, false, true },
        { 20, 50, false, true },        { 100, 5000, true, true },
    };
    for (const auto& c : cases)
    {
        Params p;
        p.hpfHz = c.hpf;
        p.lpfHz = c.lpf;
        auto comp = makeCompressor (p);
        EXPECT_EQ (comp.isHighPassOn(), c.hpOn) << "hpf " << c.hpf;
        EXPECT_EQ (comp.isLowPassOn(), c.lpOn) << "lpf " << c.lpf;
    }
}

TEST (BandCompressorParams, FiltersShapeTheDetectorAndCornerIsLimitedByTheRate)
{
    // Returns the highest levelDb over the second half of one second, after the filters and
    // detector have settled.
    const auto peakLevelOfSine = [] (Params p, double rate, double hz) {
        p.thresholdDb = 0.0f;
        auto comp = makeCompressor (p, rate);
        float maxLevel = -180.0f;
        const int n = (int) rate;
        for (int i = 0; i < n; ++i)
        {
            const float s = (float) std::sin (2.0 * M_PI * hz * i / rate);
            comp.processStereoSample (s, s);
            if (i > n / 2)
                maxLevel = std::max (maxLevel, comp.levelDb);
        }
        return maxLevel;
    };

    Params open;
    // With the default corners, a full-scale 50 Hz sine reads 0 dB to within 0.05 dB.
    EXPECT_NEAR (peakLevelOfSine (open, 48000, 50), 0.0f, 0.05f);

    Params hp = open;
    hp.hpfHz = 2000;
    // A 2000 Hz high-pass must pull a 50 Hz tone more than 40 dB down in the detector.
    EXPECT_LT (peakLevelOfSine (hp, 48000, 50), -40.0f);

    Params lp = open;
    lp.lpfHz = 200;
    EXPECT_LT (peakLevelOfSine (lp, 48000, 10000), -40.0f);

    // At 32 kHz a 16 kHz corner is limited to 0.45 * 32000 = 14400 Hz.
    Params at16k = open, at14k4 = open, at14k = open;
    at16k.lpfHz = 16000;
    at14k4.lpfHz = 14400;
    at14k.lpfHz = 14000;
    // 16000 and 14400 Hz must read exactly the same and 14000 Hz must differ, which places the
    // limit at 14400 Hz.
    const float l16 = peakLevelOfSine (at16k, 32000, 9000);
    EXPECT_FLOAT_EQ (l16, peakLevelOfSine (at14k4, 32000, 9000));
    EXPECT_NE (l16, peakLevelOfSine (at14k, 32000, 9000));
}

TEST (BandCompressorParams, PrepareClearsStateAndSetParamsDoesNot)
{
    Params p = curveParams (-20, 4, 0, false);
    auto comp = makeCompressor (p);
    const float loud = settle (comp, dbToGain (-8));
    ASSERT_GT (loud, 8.0f);

    p.thresholdDb = -21.0f;
    comp.setParams (p);
    // setParams keeps the envelope, so the first silent sample after it still reads within 0.1 dB
    // of the settled reduction.
    EXPECT_NEAR (comp.processStereoSample (0.0f, 0.0f), loud, 0.1f);

    comp.prepare (kRate);
    // prepare resets the level to the -180 dB floor and the reduction to zero.
    EXPECT_FLOAT_EQ (comp.levelDb, -180.0f);
    EXPECT_FLOAT_EQ (comp.processStereoSample (0.0f, 0.0f), 0.0f);

    // A NaN rate leaves the rate at 48000.
    comp.prepare (std::nan (""));
    EXPECT_DOUBLE_EQ (comp.getSampleRate(), 48000.0);
}

// ---------------------------------------------------------------------------------------------
// Input sanitising.

TEST (BandCompressorInput, NonFiniteSamplesActLikeSilence)
{
    // Every non-finite value is tried with both detectors and both filters on. Holes of 100
    // samples (100 to 199, 400 to 499, and so on) must give the same reduction and level, bit for
    // bit, as zeros fed in the same places.
    for (float bad : { kNaN, kInf, -kInf })
    {
        for (uint32_t detector : { 0u, 1u })
        {
            Params p = curveParams (-30, 4, 6, false);
            p.detector = detector;
            p.hpfHz = 100.0f;
            p.lpfHz = 5000.0f;
            auto withBad = makeCompressor (p);
            auto withZero = makeCompressor (p);
            for (int i = 0; i < 4800; ++i)
            {
                const float s = 0.3f * (float) std::sin (i * 0.05);
                const bool hole = (i / 100) % 3 == 1;
                const float a = withBad.processStereoSample (hole ? bad : s, s);
                const float b = withZero.processStereoSample (hole ? 0.0f : s, s);
                ASSERT_EQ (a, b) << "sample " << i << " bad " << bad << " detector " << detector;
                ASSERT_EQ (withBad.levelDb, withZero.levelDb);
            }
        }
    }
}

TEST (BandCompressorInput, HugeSamplesAreClampedToOneMillion)
{
    // Magnitudes above 1e6 behave exactly like plus or minus 1e6, up to 3e38, close to the float
    // maximum.
    for (float huge : { 1.0e30f, -1.0e30f, 3.0e38f })
    {
        auto a = makeCompressor (curveParams (-20, 4, 0, false));
        auto b = makeCompressor (curveParams (-20, 4, 0, false));
        for (int i = 0; i < 2000; ++i)
        {
            const float ga = a.processStereoSample (huge, huge);
            const float gb = b.processStereoSample (std::copysign (1.0e6f, huge), std::copysign (1.0e6f, huge));
            ASSERT_EQ (ga, gb);
            ASSERT_TRUE (std::isfinite (ga));
        }
        // 1e6 is 20 * log10(1e6) = 120 dB.
        EXPECT_NEAR (a.levelDb, 120.0f, 1.0e-4f);
    }
}

TEST (BandCompressorInput, RmsWithNaNRightChannelFollowsTheLeft)
{
    Params p = curveParams (-20, 4, 0, false);
    p.detector = 1;
    auto comp = makeCompressor (p);
    auto leftOnly = makeCompressor (p);

    // Half a second with both channels active comes first; after it a NaN right channel must count
    // as zero.
    for (int i = 0; i < 24000; ++i)
        comp.processStereoSample (0.5f, 1.0f);
    for (int i = 0; i < 24000; ++i)
    {
        comp.processStereoSample (0.5f, kNaN);
        leftOnly.processStereoSample (0.5f, kNaN);
    }
    // Only the left's mean square 0.25 remains, which is about -6.02 dB, and the result must equal
    // that of an instance that never saw the right channel.
    EXPECT_NEAR (comp.levelDb, 10.0f * std::log10 (0.25f), 1.0e-3f);
    EXPECT_EQ (comp.levelDb, leftOnly.levelDb);
}

TEST (BandCompressorInput, RmsDetectorMeasuresMeanSquare)
{
    Params p;
    p.detector = 1;
    p.thresholdDb = 0.0f;
    auto comp = makeCompressor (p);
    // A full-scale 1 kHz sine on the left has a mean square of 0.5, which reads as -3.01 dB.
    for (int i = 0; i < 48000; ++i)
    {
        const float s = (float) std::sin (2.0 * M_PI * 1000.0 * i / kRate);
        comp.processStereoSample (s, 0.0f);
    }
    EXPECT_NEAR (comp.levelDb, -3.01f, 0.1f);
}

// ---------------------------------------------------------------------------------------------
// Program-dependent behaviour: collapse and auto release.

TEST (BandCompressorDynamics, CollapseIsCappedAtFourDbAndDecaysAfterTheJump)
{
    struct Case { float collapse; float minPeak; };
    const Case cases[] = { { 1.0f, 3.5f }, { 0.2f, 1.5f }, { 0.0f, 0.0f } };
    for (const auto& c : cases)
    {
        Params p = curveParams (-40, 100, 0, false);
        p.collapse = c.collapse;
        auto comp = makeCompressor (p);
        // A tenth of a second of silence comes first, so the baseline starts at zero.
        settle (comp, 0.0f, 4800);

        // Overshoot 20.202 dB at ratio 100 is a 20 dB target reduction, arriving at once.
        const float in = dbToGain (-40 + 20.202f);
        std::vector<float> trace;
        for (int i = 0; i < (int) kRate; ++i)
        {
            const float gr = comp.processStereoSample (in, in);
            trace.push_back (comp.collapseDb);
            ASSERT_LE (comp.collapseDb, 4.0f);
            // The total reduction is never below the collapse extra.
            ASSERT_GE (gr, comp.collapseDb);
        }
        const auto peakIt = std::max_element (trace.begin(), trace.end());
        const float peak = *peakIt;
        if (c.collapse == 0.0f)
        {
            EXPECT_EQ (peak, 0.0f);
            continue;
        }
        EXPECT_GT (peak, c.minPeak) << "collapse " << c.collapse;
        const auto risen = std::find_if (trace.begin(), trace.end(), [&] (float v) { return v >= 0.9f * peak; });
        // The extra must reach 90 per cent of its peak within 8 ms, which is 384 samples.
        EXPECT_LT (risen - trace.begin(), (int) (0.008 * kRate)) << "collapse " << c.collapse;
        const size_t peakAt = (size_t) (peakIt - trace.begin());
        // After its peak the extra never rises again.
        for (size_t i = peakAt + 1; i < trace.size(); ++i)
            ASSERT_LE (trace[i], trace[i - 1]) << "collapse " << c.collapse << " sample " << i;

        // Once the 80 ms baseline has absorbed the jump the extra reduction falls with 120 ms.
        const size_t a = (size_t) (0.3 * kRate), b = a + (size_t) (0.12 * kRate);
        EXPECT_NEAR (trace[b] / trace[a], std::exp (-1.0f), 0.01f) << "collapse " << c.collapse;
        // The extra must have almost died away by the end of the second.
        EXPECT_LT (trace.back(), 0.01f);
    }
}

TEST (BandCompressorDynamics, AutoReleaseRunsAtFourTimesOrAQuarterOfTheReleaseTime)
{
    struct Case { float releaseMs; bool fluctuating; double expectedTauMs; };
    // A 200 ms release gives 800 ms steady and 50 ms when fluctuating. With 1 ms the floors give 4
    // and 0.5 ms. For 1.5 ms the quarter, 0.375 ms, is raised to 0.5 ms.
    const Case cases[] = {
        { 200, false, 800 }, { 200, true, 50 }, { 1, false, 4 }, { 1, true, 0.5 }, { 1.5f, true, 0.5 },
    };
    for (const auto& c : cases)
    {
        Params p = curveParams (-40, 100, 0, false);
        p.attackMs = 0.1f;
        p.releaseMs = c.releaseMs;
        p.autoRelease = true;
        auto comp = makeCompressor (p);

        // Long enough for the deviation tracker (500 ms fall) to forget the onset.
        float last = 0.0f;
        for (int i = 0; i < (int) (10 * kRate); ++i)
        {
            // A steady 20 dB target, or one jumping between 20 and 2 dB every 100 ms.
            const bool low = c.fluctuating && (i / 4800) % 2 == 1;
            const float in = dbToGain (low ? -40 + 2.02f : -40 + 20.202f);
            last = comp.processStereoSample (in, in);
        }
        // The number of samples in the expected time constant; 800 ms is 38400 samples and 0.5 ms
        // is 24.
        const int n = (int) std::lround (c.expectedTauMs * 0.001 * kRate);
        float gr = last;
        for (int i = 0; i < n; ++i)
            gr = comp.processStereoSample (0.0f, 0.0f);
        // During the silent release the speed chosen by the preceding programme must hold,
        // bringing the reduction to 1/e.
        EXPECT_NEAR (gr / last, std::exp (-1.0f), 0.01f) << "release " << c.releaseMs << " fluctuating " << c.fluctuating;
    }
}

TEST (BandCompressorParams, ChangingOneTimingOrCornerTakesEffectLikeAFreshInstance)
{
    // Owners set their settings every block and the coefficients are kept when nothing they
    // depend on changed: each input of them must still be noticed on its own.
    struct Case { const char* name; std::function<void (Params&)> change; };
    // Each case changes one input of the cached coefficients, either on its own or, for auto
    // release, together with the release.
    const Case cases[] = {
        { "attack", [] (Params& p) { p.attackMs = 0.5f; } },
        { "release", [] (Params& p) { p.releaseMs = 20.0f; } },
        { "high-pass corner", [] (Params& p) { p.hpfHz = 400.0f; } },
        { "low-pass corner", [] (Params& p) { p.lpfHz = 900.0f; } },
        { "auto release with release", [] (Params& p) { p.autoRelease = true; p.releaseMs = 30.0f; } },
    };
    Params before;
    before.thresholdDb = -30.0f;
    before.hpfHz = 60.0f;
    before.lpfHz = 15000.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Params after = before;
        c.change (after);

        ZQRBandCompressor changed = makeCompressor (before);
        changed.setParams (before); // the same settings again, as every block
        changed.setParams (after);
        ZQRBandCompressor fresh = makeCompressor (after);

        for (int i = 0; i < 4800; ++i)
        {
            const float x = (i / 600) % 2 == 0 ? 0.9f * std::sin (0.05f * (float) i) : 0.01f;
            // Output must match bit for bit, so any coefficient left stale shows up as a
            // difference.
            ASSERT_EQ (changed.processStereoSample (x, 0.5f * x), fresh.processStereoSample (x, 0.5f * x)) << i;
        }
    }

    // A new rate through prepare with unchanged settings.
    ZQRBandCompressor rerated = makeCompressor (before, 44100.0);
    // Only the rate changes here; setParams with the same settings afterwards must not leave the
    // 44.1 kHz coefficients in place.
    rerated.prepare (96000.0);
    rerated.setParams (before);
    ZQRBandCompressor fresh = makeCompressor (before, 96000.0);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (rerated.processStereoSample (0.8f, 0.8f), fresh.processStereoSample (0.8f, 0.8f)) << i;
}
