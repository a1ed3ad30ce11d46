/*
 * Computes a stereo compressor's gain reduction in dB sample by sample. Input is sanitised and
 * optionally band-limited, a peak or RMS detector gives a level, and a static curve with a plain
 * knee or a rising adaptive ratio gives the target reduction. An attack/release envelope then
 * follows the target, with an optional transient boost added. setParams and prepare clamp every
 * parameter and rebuild the smoothing coefficients only when their inputs change. Curve constants
 * are refreshed lazily, and outputLevelDb evaluates the same curve statically.
 */
#include "dsp/ZQRBandCompressor.h"
#include "dsp/ZQRBandCompressorSample.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

using zqrdsp::fastLog2;
using zqrdsp::kDbPerLog2Amplitude;
using zqrdsp::kDbPerLog2Power;
using zqrdsp::kFloorLevelDb;
using zqrdsp::plainCurve;
using zqrdsp::sanitiseSample;

namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;

float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

// One-pole smoothing coefficient for a time constant in seconds, used as y += a * (target - y).
float smoothingCoefficient (double seconds, double sampleRate) noexcept
{
    // e.g. 10 ms at 48 kHz gives 1 − e^(−1/480) ≈ 0.00208, reaching 63% of a step in 480 samples.
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

float cornerCoefficient (double hz, double sampleRate) noexcept
{
    // e.g. 1 kHz at 48 kHz gives 1 − e^(−0.1309) ≈ 0.123.
    return (float) (1.0 - std::exp (-kTwoPi * hz / sampleRate));
}

// Integral of 1 / R(u) for the rising ratio R(u) = R + (2u/R + R/u) / 3 of the adaptive curve.
double adaptiveIntegral (double u, double r, double sqrtD) noexcept
{
    // 1/R(u) = 3Ru / (2u² + 3R²u + R²). The first log integrates the part proportional to the
    // derivative 4u + 3R², and the second integrates the constant remainder over the discriminant
    // D = 9R⁴ − 8R².
    const double r2 = r * r;
    const double a = 4.0 * u + 3.0 * r2;
    return 0.75 * r * std::log (2.0 * u * u + 3.0 * r2 * u + r2)
           - (2.25 * r2 * r) / sqrtD * std::log ((a - sqrtD) / (a + sqrtD));
}

double sqrtOfD (double r) noexcept
{
    const double r2 = r * r;
    // For R ≥ 1, D = R²(9R² − 8) is at least 1, so the root is real.
    return std::sqrt (9.0 * r2 * r2 - 8.0 * r2);
}

// Constants of the static curve for one ratio and knee.
struct CurveShape
{
    float inverseRatio;
    float kneeEnd;   // K: half the knee width, 0 for a hard knee
    float kneeScale; // (1/R - 1) / (2W)
};

CurveShape makeShape (float ratio, float kneeDb) noexcept
{
    const float r = std::max (ratio, 1.0f);
    CurveShape shape {};
    shape.inverseRatio = 1.0f / r;
    const bool soft = kneeDb > 0.0001f;
    shape.kneeEnd = soft ? 0.5f * kneeDb : 0.0f;
    // e.g. ratio 4 with a 6 dB knee gives (0.25 − 1) / 12 = −0.0625.
    shape.kneeScale = soft ? (shape.inverseRatio - 1.0f) / (2.0f * kneeDb) : 0.0f;
    return shape;
}

// y(x) on the adaptive part, x > P = max(R, K): P / R plus the integral of 1 / R(u) from P to x.
float adaptiveCurve (float x, float r, float p, float inverseRatio, double sqrtD, double integralAtP) noexcept
{
    // Subtracting the value at P makes the integral 0 at x = P, where y is P / R.
    const float integral = (float) (adaptiveIntegral (x, r, sqrtD) - integralAtP);
    return p * inverseRatio + integral;
}

ZQRBandCompressor::Params sanitised (ZQRBandCompressor::Params p) noexcept
{
    // Non-finite fields take their defaults and every field is clamped, so the coefficients and
    // the curve stay finite; e.g. a ratio of 500 becomes 100.
    p.thresholdDb = std::clamp (finiteOr (p.thresholdDb, -18.0f), -160.0f, 60.0f);
    p.ratio = std::clamp (finiteOr (p.ratio, 4.0f), 1.0f, 100.0f);
    p.kneeDb = std::clamp (finiteOr (p.kneeDb, 6.0f), 0.0f, 120.0f);
    p.attackMs = std::clamp (finiteOr (p.attackMs, 10.0f), 0.03f, 60000.0f);
    p.releaseMs = std::clamp (finiteOr (p.releaseMs, 200.0f), 1.0f, 60000.0f);
    p.collapse = std::clamp (finiteOr (p.collapse, 0.0f), 0.0f, 1.0f);
    if (p.detector > 1)
        p.detector = 0;
    p.hpfHz = std::clamp (finiteOr (p.hpfHz, 20.0f), 20.0f, 2000.0f);
    p.lpfHz = std::clamp (finiteOr (p.lpfHz, 20000.0f), 200.0f, 20000.0f);
    return p;
}
} // namespace

ZQRBandCompressor::ZQRBandCompressor()
{
    updateCoefficients();
}

void ZQRBandCompressor::prepare (double newSampleRate)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    clearState();
    levelDb = kFloorLevelDb;
    // The owner may have written fields directly; keep the coefficients finite regardless.
    params = sanitised (params);
    updateCoefficients();
}

void ZQRBandCompressor::setParams (const Params& newParams)
{
    params = sanitised (newParams);
    // Only the rate, attack, release and corners feed the coefficients; ratio and knee are picked
    // up per sample.
    if (! coefficientsMatch())
        updateCoefficients();
}

bool ZQRBandCompressor::coefficientsMatch() const noexcept
{
    // Compared as bits, so that only the very same inputs reuse the coefficients.
    const auto& c = coefficientSource;
    return std::memcmp (&c.sampleRate, &sampleRate, sizeof (double)) == 0
           && zqrdsp::floatBits (c.attackMs) == zqrdsp::floatBits (params.attackMs)
           && zqrdsp::floatBits (c.releaseMs) == zqrdsp::floatBits (params.releaseMs)
           && zqrdsp::floatBits (c.hpfHz) == zqrdsp::floatBits (params.hpfHz)
           && zqrdsp::floatBits (c.lpfHz) == zqrdsp::floatBits (params.lpfHz);
}

void ZQRBandCompressor::clearState()
{
    std::fill (std::begin (filterL), std::end (filterL), 0.0f);
    std::fill (std::begin (filterR), std::end (filterR), 0.0f);
    meanSqL = meanSqR = 0.0f;
    env = 0.0f;
    fastTrack = slowTrack = deviation = 0.0;
    base = extra = 0.0f;
    collapseDb = 0.0f;
    attacking = releasing = false;
}

void ZQRBandCompressor::updateCoefficients()
{
    const double sr = sampleRate;

    // An HPF at its 20 Hz floor, or an LPF within 100 Hz of 20 kHz, counts as off.
    hpfOn = params.hpfHz > 20.5f;
    lpfOn = params.lpfHz < 19900.0f;
    // Corners are held below 0.45 of the rate; e.g. a 19000 Hz LPF at 32 kHz is computed at 14400
    // Hz.
    aHp = cornerCoefficient (std::min ((double) params.hpfHz, 0.45 * sr), sr);
    aLp = cornerCoefficient (std::min ((double) params.lpfHz, 0.45 * sr), sr);

    // Attacks below 0.1 ms, which sanitised allows down to 0.03 ms, are computed as 0.1 ms.
    aAttack = smoothingCoefficient (std::max (0.001 * (double) params.attackMs, 0.0001), sr);

    const double releaseSeconds = 0.001 * (double) params.releaseMs;
    aRelease = smoothingCoefficient (releaseSeconds > 0.001 ? releaseSeconds : 0.001, sr);
    const bool longRelease = releaseSeconds > 0.001;
    // Auto-release moves between a quarter and four times the release; e.g. 200 ms gives 50 ms and
    // 800 ms.
    aFastRelease = smoothingCoefficient (longRelease && 0.25 * releaseSeconds > 0.0005 ? 0.25 * releaseSeconds : 0.0005, sr);
    aSlowRelease = smoothingCoefficient (longRelease ? 4.0 * releaseSeconds : 0.004, sr);

    aRms = smoothingCoefficient (0.010, sr);
    aFast10 = smoothingCoefficient (0.010, sr);
    aSlow300 = smoothingCoefficient (0.300, sr);
    aDevRise = smoothingCoefficient (0.030, sr);
    aDevFall = smoothingCoefficient (0.500, sr);
    aBase80 = smoothingCoefficient (0.080, sr);
    aTransRise = smoothingCoefficient (0.002, sr);
    aTransFall = smoothingCoefficient (0.120, sr);

    coefficientSource = { sr, params.attackMs, params.releaseMs, params.hpfHz, params.lpfHz };

    // The curve constants are refreshed on the next sample.
    shapeRatio = shapeKnee = -1.0f;
    adaptiveRatio = -1.0f;
}

float ZQRBandCompressor::filterChannel (float v, float* state) const
{
    if (hpfOn)
    {
        state[0] += aHp * (v - state[0]);
        const float h = v - state[0];
        state[1] += aHp * (h - state[1]);
        v = h - state[1];
    }
    if (lpfOn)
    {
        state[2] += aLp * (v - state[2]);
        state[3] += aLp * (state[2] - state[3]);
        v = state[3];
    }
    return sanitiseSample (v);
}

void ZQRBandCompressor::refreshShape()
{
    const CurveShape fresh = makeShape (params.ratio, params.kneeDb);
    shapeInverseRatio = fresh.inverseRatio;
    shapeKneeEnd = fresh.kneeEnd;
    shapeKneeScale = fresh.kneeScale;
    shapeRatio = params.ratio;
    shapeKnee = params.kneeDb;
}

float ZQRBandCompressor::processGeneral (float left, float right)
{
    left = sanitiseSample (left);
    right = sanitiseSample (right);

    if (hpfOn || lpfOn)
    {
        left = filterChannel (left, filterL);
        right = filterChannel (right, filterR);
    }

    float level;
    // RMS takes the larger of the two channels' mean squares, each smoothed over 10 ms and floored
    // at 1e-12 so the log stays finite.
    if (params.detector == 1)
    {
        meanSqL += aRms * (left * left - meanSqL);
        if (! (meanSqL >= 0.0f) || ! std::isfinite (meanSqL))
            meanSqL = 0.0f;

        meanSqR += aRms * (right * right - meanSqR);
        float p = std::max (meanSqL, 1.0e-12f);
        if (! (meanSqR >= 0.0f) || ! std::isfinite (meanSqR))
            meanSqR = 0.0f;
        else
            p = std::max (p, meanSqR);
        level = kDbPerLog2Power * fastLog2 (p);
    }
    else
    {
        // Peak takes the larger absolute sample of the two channels, floored at 1e-9.
        const float p = std::max (std::max (std::fabs (left), std::fabs (right)), 1.0e-9f);
        level = kDbPerLog2Amplitude * fastLog2 (p);
    }
    if (! std::isfinite (level))
        level = kFloorLevelDb;
    levelDb = level;

    // Static curve. The ratio is read here every sample: the owner may overwrite it directly.
    const float r = std::max (params.ratio, 1.0f);
    // x is the level above threshold and y the curve's output above threshold, so x − y is the
    // reduction.
    const float x = level - params.thresholdDb;
    if (params.ratio != shapeRatio || params.kneeDb != shapeKnee)
        refreshShape();
    const CurveShape shape { shapeInverseRatio, shapeKneeEnd, shapeKneeScale };

    float y;
    if (params.adaptive)
    {
        // Above x = R the ratio rises; e.g. R 4 and x 12 give 4 + (6 + 1/3) / 3 ≈ 6.11.
        effectiveRatio = x < r ? r : r + (2.0f * x / r + r / x) / 3.0f;
        // The adaptive integral starts at P, past both the knee and x = R; below P the plain curve
        // applies.
        const float p = std::max (r, shape.kneeEnd);
        if (x > p)
        {
            // sqrt(D) and the integral at P depend only on R and the knee end, so they are
            // recomputed only when those change.
            if (r != adaptiveRatio || shape.kneeEnd != adaptiveKneeEnd)
            {
                adaptiveRatio = r;
                adaptiveKneeEnd = shape.kneeEnd;
                adaptiveSqrtD = sqrtOfD (r);
                adaptiveIntegralAtP = adaptiveIntegral (p, r, adaptiveSqrtD);
            }
            y = adaptiveCurve (x, r, p, shape.inverseRatio, adaptiveSqrtD, adaptiveIntegralAtP);
        }
        else
        {
            y = plainCurve (x, shape.inverseRatio, shape.kneeEnd, shape.kneeScale);
        }
    }
    else
    {
        effectiveRatio = r;
        y = plainCurve (x, shape.inverseRatio, shape.kneeEnd, shape.kneeScale);
    }

    const float rawTarget = x - y;
    const bool targetUsable = rawTarget >= 0.0f && std::isfinite (rawTarget);
    const float target = targetUsable ? rawTarget : 0.0f;

    float releaseCoefficient = aRelease;
    // The 10 ms and 300 ms followers move only while there is reduction. Their smoothed gap blends
    // the release from slow at a gap of 0 to fast at a gap of 3 dB or more.
    if (params.autoRelease)
    {
        if (targetUsable && target > 0.01f)
        {
            fastTrack += aFast10 * (target - fastTrack);
            slowTrack += aSlow300 * (target - slowTrack);
            const double d = std::fabs (fastTrack - slowTrack);
            deviation += (deviation < d ? aDevRise : aDevFall) * (d - deviation);
        }
        const float blend = std::clamp ((float) deviation / 3.0f, 0.0f, 1.0f);
        releaseCoefficient = aSlowRelease + (aFastRelease - aSlowRelease) * blend;
    }

    // base follows the reduction over 80 ms. Anything more than 3 dB above it adds a boost, scaled
    // by collapse and capped at 4 dB; e.g. collapse 1 with 5 dB excess gives 3 dB, reached in
    // about 2 ms and released over 120 ms.
    base += aBase80 * (target - base);
    if (params.collapse > 0.001f)
    {
        const float excess = std::max (target - base - 3.0f, 0.0f);
        const float goal = std::min (params.collapse * 0.6f * excess, 4.0f);
        extra += (extra < goal ? aTransRise : aTransFall) * (goal - extra);
    }
    else
    {
        extra = 0.0f;
    }

    const float delta = target - env;
    attacking = delta > 0.05f;
    releasing = delta < -0.05f;
    // Rising toward the target uses the attack; falling uses the release, or the auto-release
    // blend when that is on.
    env += delta * (delta > 0.0f ? aAttack : releaseCoefficient);

    const float result = env + extra;
    if (! std::isfinite (result))
        return resetAfterNonFinite();
    collapseDb = extra;
    return std::max (result, 0.0f);
}

float ZQRBandCompressor::resetAfterNonFinite()
{
    env = base = extra = 0.0f;
    fastTrack = slowTrack = deviation = 0.0;
    collapseDb = 0.0f;
    return 0.0f;
}

float ZQRBandCompressor::outputLevelDb (float inputDb, float thresholdDb, float ratio, float kneeDb, bool adaptive)
{
    const float x = inputDb - thresholdDb;
    const CurveShape shape = makeShape (ratio, kneeDb);
    const float r = std::max (ratio, 1.0f);
    const float p = std::max (r, shape.kneeEnd);
    // Uses the same piecewise choice as processGeneral, without caching or smoothing.
    if (adaptive && x > p)
    {
        const double sqrtD = sqrtOfD (r);
        return thresholdDb + adaptiveCurve (x, r, p, shape.inverseRatio, sqrtD, adaptiveIntegral (p, r, sqrtD));
    }
    return thresholdDb + plainCurve (x, shape.inverseRatio, shape.kneeEnd, shape.kneeScale);
}
