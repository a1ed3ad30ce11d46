#include "dsp/ZQRBandCompressor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
constexpr float kMaxInput = 1.0e6f;
constexpr float kFloorLevelDb = -180.0f;
constexpr double kTwoPi = 6.283185307179586476925286766559;

float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

float sanitiseSample (float v) noexcept
{
    // The comparison form is false for NaN, so NaN falls through to 0; infinities clamp.
    if (! (v == v))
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

double adaptiveSqrtD (double r) noexcept
{
    const double r2 = r * r;
    return std::sqrt (9.0 * r2 * r2 - 8.0 * r2);
}

// Compressed overshoot y(x) of the upper part for x above the knee end K; fP is F(P) when the
// caller has it cached, otherwise it is computed here.
float upperPart (float x, float r, float kneeEnd, bool adaptive, const double* cachedSqrtD, const double* cachedFP) noexcept
{
    if (! adaptive)
        return x / r;

    const float p = std::max (r, kneeEnd);
    if (x <= p)
        return x / r;

    const double sqrtD = cachedSqrtD != nullptr ? *cachedSqrtD : adaptiveSqrtD (r);
    const double fP = cachedFP != nullptr ? *cachedFP : adaptiveIntegral (p, r, sqrtD);
    const float integral = (float) (adaptiveIntegral (x, r, sqrtD) - fP);
    return p / r + integral;
}

float staticCurve (float x, float ratio, float kneeDb, bool adaptive, const double* cachedSqrtD, const double* cachedFP) noexcept
{
    const float r = std::max (ratio, 1.0f);
    const float w = kneeDb;

    if (w > 0.0001f)
    {
        const float halfW = 0.5f * w;
        if (x <= -halfW)
            return x;
        if (x < halfW)
        {
            const float d = x + halfW;
            return x + (1.0f / r - 1.0f) * d * d / (2.0f * w);
        }
        return upperPart (x, r, halfW, adaptive, cachedSqrtD, cachedFP);
    }

    if (x <= 0.0f)
        return x;
    return upperPart (x, r, 0.0f, adaptive, cachedSqrtD, cachedFP);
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
    fastTrack = slowTrack = deviation = 0.0f;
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

    cachedRatio = -1.0f; // the adaptive integral's constant part is refreshed on the next use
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
        level = 10.0f * std::log10 (p);
    }
    else
    {
        const float p = std::max (std::max (std::fabs (left), std::fabs (right)), 1.0e-9f);
        level = 20.0f * std::log10 (p);
    }
    if (! std::isfinite (level))
        level = kFloorLevelDb;
    levelDb = level;

    // Static curve. The ratio is read here every sample: the owner may overwrite it directly.
    const float r = std::max (params.ratio, 1.0f);
    const float x = level - params.thresholdDb;
    effectiveRatio = (! params.adaptive || x < r) ? r : r + (2.0f * x / r + r / x) / 3.0f;

    float y;
    if (params.adaptive)
    {
        const float kneeEnd = params.kneeDb > 0.0001f ? 0.5f * params.kneeDb : 0.0f;
        if (x > std::max (r, kneeEnd))
        {
            if (r != cachedRatio || kneeEnd != cachedKneeEnd)
            {
                cachedRatio = r;
                cachedKneeEnd = kneeEnd;
                cachedSqrtD = adaptiveSqrtD (r);
                cachedFP = adaptiveIntegral (std::max (r, kneeEnd), r, cachedSqrtD);
            }
            y = staticCurve (x, r, params.kneeDb, true, &cachedSqrtD, &cachedFP);
        }
        else
        {
            y = staticCurve (x, r, params.kneeDb, true, nullptr, nullptr);
        }
    }
    else
    {
        y = staticCurve (x, r, params.kneeDb, false, nullptr, nullptr);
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
            const float d = std::fabs (fastTrack - slowTrack);
            deviation += (deviation < d ? aDevRise : aDevFall) * (d - deviation);
        }
        const float blend = std::clamp (deviation / 3.0f, 0.0f, 1.0f);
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
        fastTrack = slowTrack = deviation = 0.0f;
        collapseDb = 0.0f;
        return 0.0f;
    }
    collapseDb = extra;
    return std::max (result, 0.0f);
}

float ZQRBandCompressor::outputLevelDb (float inputDb, float thresholdDb, float ratio, float kneeDb, bool adaptive)
{
    const float x = inputDb - thresholdDb;
    return thresholdDb + staticCurve (x, ratio, kneeDb, adaptive, nullptr, nullptr);
}
