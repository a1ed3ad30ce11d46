#include "dsp/ZQRBandCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace
{
constexpr float kMaxInput = 1.0e6f;
constexpr float kFloorLevelDb = -180.0f;
constexpr double kTwoPi = 6.283185307179586476925286766559;
// Levels in dB come from log2: 20 log10(p) = 20 log10(2) * log2(p).
constexpr float kDbPerLog2Amplitude = 6.0205999132796239f;
constexpr float kDbPerLog2Power = 3.0102999566398120f;

// fastLog2: log2 of a positive, finite, normal float, inline and short in latency (the level
// is taken every sample of every instance, and the library's log sits on the critical path).
// The input is split as 2^k * z with z in [0.7, 1.4); z is divided by the centre c of its
// sixteenth of that range, leaving r = z / c - 1 with |r| < 0.032, where four series terms
// are exact to about 1e-8. The tables hold 1 / c rounded to float and -log2 of that rounded
// inverse, so that z * inverse - 1 and the table agree exactly.
constexpr int kLog2TableBits = 4;
constexpr std::uint32_t kLog2Offset = 0x3f330000; // bits of 0.69921875
constexpr float kLog2InverseCentre[1 << kLog2TableBits] = {
    1.39890707f, 1.34031415f, 1.28643215f, 1.23671496f,
    1.19069767f, 1.14798212f, 1.10822511f, 1.07112968f,
    1.03643727f, 1.00392163f, 0.948148131f, 0.895104885f,
    0.847682118f, 0.805031419f, 0.766467094f, 0.731428564f,
};
constexpr float kLog2Centre[1 << kLog2TableBits] = {
    -0.484300137f, -0.422571182f, -0.363375366f, -0.306513011f,
    -0.251807153f, -0.199100167f, -0.148250952f, -0.0991331562f,
    -0.0516328029f, -0.00564664835f, 0.0768156201f, 0.159871355f,
    0.238404736f, 0.312883019f, 0.383704245f, 0.451211125f,
};

inline float fastLog2 (float v) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    const std::uint32_t shifted = bits - kLog2Offset;
    const int index = (int) ((shifted >> (23 - kLog2TableBits)) & ((1u << kLog2TableBits) - 1));
    const int exponent = (int) ((std::int32_t) shifted >> 23);
    const std::uint32_t mantissaBits = bits - (shifted & 0xff800000u);
    float z;
    std::memcpy (&z, &mantissaBits, sizeof (z));

    const float r = z * kLog2InverseCentre[index] - 1.0f;
    const float r2 = r * r;
    constexpr float c1 = 1.4426950408889634f, c2 = -0.72134752044448170f;
    constexpr float c3 = 0.48089834696298783f, c4 = -0.36067376022224085f;
    const float head = kLog2Centre[index] + (float) exponent + c1 * r;
    return head + r2 * (c2 + c3 * r + c4 * r2);
}

float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

float sanitiseSample (float v) noexcept
{
    if (! std::isfinite (v))
        return 0.0f;
    return std::clamp (v, -kMaxInput, kMaxInput);
}

// One-pole smoothing coefficient for a time constant in seconds, used as y += a * (target - y).
float smoothingCoefficient (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}

float cornerCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-kTwoPi * hz / sampleRate));
}

// Integral of 1 / R(u) for the rising ratio R(u) = R + (2u/R + R/u) / 3 of the adaptive curve.
double adaptiveIntegral (double u, double r, double sqrtD) noexcept
{
    const double r2 = r * r;
    const double a = 4.0 * u + 3.0 * r2;
    return 0.75 * r * std::log (2.0 * u * u + 3.0 * r2 * u + r2)
           - (2.25 * r2 * r) / sqrtD * std::log ((a - sqrtD) / (a + sqrtD));
}

double sqrtOfD (double r) noexcept
{
    const double r2 = r * r;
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
    shape.kneeScale = soft ? (shape.inverseRatio - 1.0f) / (2.0f * kneeDb) : 0.0f;
    return shape;
}

// y(x) below the adaptive part: unchanged up to -K, the quadratic knee up to K, x / R above.
// A hard knee is the same expression with K = 0. Written as selects, not branches: a peak
// detector rides the waveform, so the segment changes every few samples.
inline float plainCurve (float x, const CurveShape& shape) noexcept
{
    const float above = x * shape.inverseRatio;
    const float d = x + shape.kneeEnd;
    const float knee = x + shape.kneeScale * d * d;
    const float y = x < shape.kneeEnd ? knee : above;
    return x <= -shape.kneeEnd ? x : y;
}

// y(x) on the adaptive part, x > P = max(R, K): P / R plus the integral of 1 / R(u) from P to x.
float adaptiveCurve (float x, float r, float p, const CurveShape& shape, double sqrtD, double integralAtP) noexcept
{
    const float integral = (float) (adaptiveIntegral (x, r, sqrtD) - integralAtP);
    return p * shape.inverseRatio + integral;
}

ZQRBandCompressor::Params sanitised (ZQRBandCompressor::Params p) noexcept
{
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
    updateCoefficients();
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

    hpfOn = params.hpfHz > 20.5f;
    lpfOn = params.lpfHz < 19900.0f;
    aHp = cornerCoefficient (std::min ((double) params.hpfHz, 0.45 * sr), sr);
    aLp = cornerCoefficient (std::min ((double) params.lpfHz, 0.45 * sr), sr);

    aAttack = smoothingCoefficient (std::max (0.001 * (double) params.attackMs, 0.0001), sr);

    const double releaseSeconds = 0.001 * (double) params.releaseMs;
    aRelease = smoothingCoefficient (releaseSeconds > 0.001 ? releaseSeconds : 0.001, sr);
    const bool longRelease = releaseSeconds > 0.001;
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

float ZQRBandCompressor::processStereoSample (float left, float right)
{
    left = sanitiseSample (left);
    right = sanitiseSample (right);

    if (hpfOn || lpfOn)
    {
        left = filterChannel (left, filterL);
        right = filterChannel (right, filterR);
    }

    float level;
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
        const float p = std::max (std::max (std::fabs (left), std::fabs (right)), 1.0e-9f);
        level = kDbPerLog2Amplitude * fastLog2 (p);
    }
    if (! std::isfinite (level))
        level = kFloorLevelDb;
    levelDb = level;

    // Static curve. The ratio is read here every sample: the owner may overwrite it directly.
    const float r = std::max (params.ratio, 1.0f);
    const float x = level - params.thresholdDb;
    if (params.ratio != shapeRatio || params.kneeDb != shapeKnee)
    {
        const CurveShape fresh = makeShape (params.ratio, params.kneeDb);
        shapeInverseRatio = fresh.inverseRatio;
        shapeKneeEnd = fresh.kneeEnd;
        shapeKneeScale = fresh.kneeScale;
        shapeRatio = params.ratio;
        shapeKnee = params.kneeDb;
    }
    const CurveShape shape { shapeInverseRatio, shapeKneeEnd, shapeKneeScale };

    float y;
    if (params.adaptive)
    {
        effectiveRatio = x < r ? r : r + (2.0f * x / r + r / x) / 3.0f;
        const float p = std::max (r, shape.kneeEnd);
        if (x > p)
        {
            if (r != adaptiveRatio || shape.kneeEnd != adaptiveKneeEnd)
            {
                adaptiveRatio = r;
                adaptiveKneeEnd = shape.kneeEnd;
                adaptiveSqrtD = sqrtOfD (r);
                adaptiveIntegralAtP = adaptiveIntegral (p, r, adaptiveSqrtD);
            }
            y = adaptiveCurve (x, r, p, shape, adaptiveSqrtD, adaptiveIntegralAtP);
        }
        else
        {
            y = plainCurve (x, shape);
        }
    }
    else
    {
        effectiveRatio = r;
        y = plainCurve (x, shape);
    }

    const float rawTarget = x - y;
    const bool targetUsable = rawTarget >= 0.0f && std::isfinite (rawTarget);
    const float target = targetUsable ? rawTarget : 0.0f;

    float releaseCoefficient = aRelease;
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
    env += delta * (delta > 0.0f ? aAttack : releaseCoefficient);

    const float result = env + extra;
    if (! std::isfinite (result))
    {
        env = base = extra = 0.0f;
        fastTrack = slowTrack = deviation = 0.0;
        collapseDb = 0.0f;
        return 0.0f;
    }
    collapseDb = extra;
    return std::max (result, 0.0f);
}

float ZQRBandCompressor::outputLevelDb (float inputDb, float thresholdDb, float ratio, float kneeDb, bool adaptive)
{
    const float x = inputDb - thresholdDb;
    const CurveShape shape = makeShape (ratio, kneeDb);
    const float r = std::max (ratio, 1.0f);
    const float p = std::max (r, shape.kneeEnd);
    if (adaptive && x > p)
    {
        const double sqrtD = sqrtOfD (r);
        return thresholdDb + adaptiveCurve (x, r, p, shape, sqrtD, adaptiveIntegral (p, r, sqrtD));
    }
    return thresholdDb + plainCurve (x, shape);
}
