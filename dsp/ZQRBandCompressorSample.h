#pragma once

// The per-sample path of ZQRBandCompressor, inline: owners call it three times per sample,
// and a call across translation units costs as much as a good part of the work itself.
// Include it, not ZQRBandCompressor.h, where samples are processed.

#include "dsp/FastLog2.h"
#include "dsp/ZQRBandCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zqrdsp
{
constexpr float kMaxInput = 1.0e6f;
constexpr float kFloorLevelDb = -180.0f;
// Levels in dB come from log2: 20 log10(p) = 20 log10(2) * log2(p).
constexpr float kDbPerLog2Amplitude = 6.0205999132796239f;
constexpr float kDbPerLog2Power = 3.0102999566398120f;

// A comparison rather than a library call, so that it compiles to a mask, not a branch.
inline bool isFinite (float v) noexcept { return std::abs (v) <= std::numeric_limits<float>::max(); }

// min / max of two non-NaN values, in the operand order of the processor's own min / max
// instructions so that they compile to one instruction each instead of a branch.
inline float minOf (float a, float b) noexcept { return a < b ? a : b; }
inline float maxOf (float a, float b) noexcept { return a > b ? a : b; }

// Non-finite becomes 0, then clamped to +-1e6.
inline float sanitiseSample (float v) noexcept
{
    const float clamped = minOf (maxOf (v, -kMaxInput), kMaxInput);
    return isFinite (v) ? clamped : 0.0f;
}

// |sanitiseSample (v)|, shorter.
inline float sanitisedMagnitude (float v) noexcept
{
    const float a = std::abs (v);
    const float clamped = minOf (a, kMaxInput);
    return a <= std::numeric_limits<float>::max() ? clamped : 0.0f;
}

inline std::uint32_t floatBits (float v) noexcept
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof (b));
    return b;
}

// y(x) below the adaptive part: unchanged up to -K, the quadratic knee up to K, x / R above.
// A hard knee is the same expression with K = 0. Written as selects, not branches: a peak
// detector rides the waveform, so the segment changes every few samples.
inline float plainCurve (float x, float inverseRatio, float kneeEnd, float kneeScale) noexcept
{
    const float above = x * inverseRatio;
    const float d = x + kneeEnd;
    const float knee = x + kneeScale * d * d;
    const float y = x < kneeEnd ? knee : above;
    return x <= -kneeEnd ? x : y;
}
} // namespace zqrdsp

inline float ZQRBandCompressor::processStereoSample (float left, float right)
{
    using namespace zqrdsp;

    // Filters, RMS, the adaptive curve, auto release and collapse take the complete way.
    if ((hpfOn | lpfOn) || params.detector == 1 || params.adaptive || params.autoRelease || params.collapse > 0.001f)
        return processGeneral (left, right);

    // The peak level of sanitised, unfiltered samples is always finite (1e-9 .. 1e6 before the log).
    const float level = kDbPerLog2Amplitude
                        * fastLog2 (maxOf (maxOf (sanitisedMagnitude (left), sanitisedMagnitude (right)), 1.0e-9f));
    levelDb = level;

    // Static curve. The ratio is read here every sample: the owner may overwrite it directly.
    if (((floatBits (params.ratio) ^ floatBits (shapeRatio)) | (floatBits (params.kneeDb) ^ floatBits (shapeKnee))) != 0)
        refreshShape();
    effectiveRatio = std::max (params.ratio, 1.0f);
    const float x = level - params.thresholdDb;
    const float rawTarget = x - plainCurve (x, shapeInverseRatio, shapeKneeEnd, shapeKneeScale);
    const bool targetUsable = (rawTarget >= 0.0f) & (rawTarget <= std::numeric_limits<float>::max());
    const float target = targetUsable ? rawTarget : 0.0f;

    base += aBase80 * (target - base);
    extra = 0.0f;

    const float delta = target - env;
    attacking = delta > 0.05f;
    releasing = delta < -0.05f;
    float coefficient = aRelease;
    if (__builtin_expect (delta > 0.0f, 0))
        coefficient = aAttack;
    env += delta * coefficient;

    const float result = env + 0.0f; // env + extra, a -0 envelope included
    if (! isFinite (result))
        return resetAfterNonFinite();
    collapseDb = 0.0f;
    return 0.0f > result ? 0.0f : result; // std::max (result, 0.0f), -0 included
}
