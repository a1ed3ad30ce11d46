// The three detectors of a stereo owner run side by side: one SIMD lane per instance, with the
// very operations of processStereoSample in the same order, so the results are the same bits.
#include "dsp/ZQRBandCompressorSample.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool ZQRBandCompressor::sharesSettingsWith (const ZQRBandCompressor& o) const noexcept
{
    const Params& a = params;
    const Params& b = o.params;
    return a.thresholdDb == b.thresholdDb && a.ratio == b.ratio && a.kneeDb == b.kneeDb && a.attackMs == b.attackMs
           && a.releaseMs == b.releaseMs && a.autoRelease == b.autoRelease && a.collapse == b.collapse
           && a.adaptive == b.adaptive && a.detector == b.detector && a.hpfHz == b.hpfHz && a.lpfHz == b.lpfHz
           && sampleRate == o.sampleRate && hpfOn == o.hpfOn && lpfOn == o.lpfOn && aAttack == o.aAttack
           && aRelease == o.aRelease && aRms == o.aRms && aBase80 == o.aBase80 && aTransRise == o.aTransRise
           && aTransFall == o.aTransFall && aHp == o.aHp && aLp == o.aLp && aFastRelease == o.aFastRelease
           && aSlowRelease == o.aSlowRelease && aFast10 == o.aFast10 && aSlow300 == o.aSlow300
           && aDevRise == o.aDevRise && aDevFall == o.aDevFall;
}

#if ! defined(__SSE2__)

bool ZQRBandCompressor::processTrio (ZQRBandCompressor&, ZQRBandCompressor&, ZQRBandCompressor&, TrioRun&)
{
    return false;
}

#else

namespace
{
using V = __m128;

inline V splat (float v) noexcept { return _mm_set1_ps (v); }
inline V lanes (float a, float b, float c) noexcept { return _mm_setr_ps (a, b, c, c); }
inline V selectV (V mask, V a, V b) noexcept { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); }
inline V absV (V v) noexcept { return _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff))); }
inline V finiteMask (V v) noexcept { return _mm_cmple_ps (absV (v), splat (std::numeric_limits<float>::max())); }

// Lane by lane as zqrdsp::sanitiseSample.
inline V sanitiseV (V v) noexcept
{
    const V clamped = _mm_min_ps (_mm_max_ps (v, splat (-zqrdsp::kMaxInput)), splat (zqrdsp::kMaxInput));
    return _mm_and_ps (finiteMask (v), clamped);
}

// absV (sanitiseV (v)) in fewer steps: the clamp of a magnitude has one side only.
inline V magnitudeOfSanitised (V v) noexcept
{
    const V magnitude = absV (v);
    return _mm_and_ps (_mm_cmple_ps (magnitude, splat (std::numeric_limits<float>::max())),
                       _mm_min_ps (magnitude, splat (zqrdsp::kMaxInput)));
}

// Lane by lane as zqrdsp::fastLog2.
inline V fastLog2V (V v) noexcept
{
    using namespace zqrdsp;
    const __m128i bits = _mm_castps_si128 (v);
    const __m128i shifted = _mm_sub_epi32 (bits, _mm_set1_epi32 ((int) kLog2Offset));
    const __m128i index = _mm_and_si128 (_mm_srli_epi32 (shifted, 23 - kLog2TableBits),
                                         _mm_set1_epi32 ((1 << kLog2TableBits) - 1));
    const __m128i exponent = _mm_srai_epi32 (shifted, 23);
    const __m128i mantissa = _mm_sub_epi32 (bits, _mm_and_si128 (shifted, _mm_set1_epi32 ((int) 0xff800000u)));
    const V z = _mm_castsi128_ps (mantissa);

    // Both table values of a lane in one load; the fourth lane repeats the third.
    const auto entry = [] (int i) noexcept
    {
        double both;
        std::memcpy (&both, &kLog2Entries[i], sizeof (both));
        return _mm_castpd_ps (_mm_set_sd (both));
    };
    const V e0 = entry (_mm_cvtsi128_si32 (index));
    const V e1 = entry (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1)));
    const V e2 = entry (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 2)));
    const V e01 = _mm_unpacklo_ps (e0, e1); // inverse0, inverse1, centre0, centre1
    const V inverse = _mm_shuffle_ps (e01, e2, _MM_SHUFFLE (0, 0, 1, 0));
    const V centre = _mm_shuffle_ps (e01, e2, _MM_SHUFFLE (1, 1, 3, 2));

    const V r = _mm_sub_ps (_mm_mul_ps (z, inverse), splat (1.0f));
    const V r2 = _mm_mul_ps (r, r);
    constexpr float c1 = 1.4426950408889634f, c2 = -0.72134752044448170f;
    constexpr float c3 = 0.48089834696298783f, c4 = -0.36067376022224085f;
    const V head = _mm_add_ps (_mm_add_ps (centre, _mm_cvtepi32_ps (exponent)), _mm_mul_ps (splat (c1), r));
    const V poly = _mm_add_ps (_mm_add_ps (splat (c2), _mm_mul_ps (splat (c3), r)), _mm_mul_ps (splat (c4), r2));
    return _mm_add_ps (head, _mm_mul_ps (r2, poly));
}

// fastLog2V for four independent values (four table lookups).
inline V fastLog2V4 (V v) noexcept
{
    using namespace zqrdsp;
    const __m128i bits = _mm_castps_si128 (v);
    const __m128i shifted = _mm_sub_epi32 (bits, _mm_set1_epi32 ((int) kLog2Offset));
    const __m128i index = _mm_and_si128 (_mm_srli_epi32 (shifted, 23 - kLog2TableBits),
                                         _mm_set1_epi32 ((1 << kLog2TableBits) - 1));
    const __m128i exponent = _mm_srai_epi32 (shifted, 23);
    const __m128i mantissa = _mm_sub_epi32 (bits, _mm_and_si128 (shifted, _mm_set1_epi32 ((int) 0xff800000u)));
    const V z = _mm_castsi128_ps (mantissa);

    const auto entry = [] (int i) noexcept
    {
        double both;
        std::memcpy (&both, &kLog2Entries[i], sizeof (both));
        return _mm_castpd_ps (_mm_set_sd (both));
    };
    const V e0 = entry (_mm_cvtsi128_si32 (index));
    const V e1 = entry (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 1)));
    const V e2 = entry (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 2)));
    const V e3 = entry (_mm_cvtsi128_si32 (_mm_shuffle_epi32 (index, 3)));
    const V e01 = _mm_unpacklo_ps (e0, e1); // inverse0, inverse1, centre0, centre1
    const V e23 = _mm_unpacklo_ps (e2, e3);
    const V inverse = _mm_shuffle_ps (e01, e23, _MM_SHUFFLE (1, 0, 1, 0));
    const V centre = _mm_shuffle_ps (e01, e23, _MM_SHUFFLE (3, 2, 3, 2));

    const V r = _mm_sub_ps (_mm_mul_ps (z, inverse), splat (1.0f));
    const V r2 = _mm_mul_ps (r, r);
    constexpr float c1 = 1.4426950408889634f, c2 = -0.72134752044448170f;
    constexpr float c3 = 0.48089834696298783f, c4 = -0.36067376022224085f;
    const V head = _mm_add_ps (_mm_add_ps (centre, _mm_cvtepi32_ps (exponent)), _mm_mul_ps (splat (c1), r));
    const V poly = _mm_add_ps (_mm_add_ps (splat (c2), _mm_mul_ps (splat (c3), r)), _mm_mul_ps (splat (c4), r2));
    return _mm_add_ps (head, _mm_mul_ps (r2, poly));
}

// The static curve's reduction target of a level, as zqrdsp::plainCurve.
struct CurveLanes
{
    V threshold, inverseRatio, kneeEnd, minusKneeEnd, kneeScale;

    V target (V level) const noexcept
    {
        const V x = _mm_sub_ps (level, threshold);
        const V above = _mm_mul_ps (x, inverseRatio);
        const V d = _mm_add_ps (x, kneeEnd);
        const V knee = _mm_add_ps (x, _mm_mul_ps (_mm_mul_ps (kneeScale, d), d));
        const V y = selectV (_mm_cmple_ps (x, minusKneeEnd), x, selectV (_mm_cmplt_ps (x, kneeEnd), knee, above));
        const V rawTarget = _mm_sub_ps (x, y);
        return _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (rawTarget, _mm_setzero_ps()),
                                       _mm_cmple_ps (rawTarget, splat (std::numeric_limits<float>::max()))),
                           rawTarget);
    }
};

// Peak levels and targets of unfiltered input for up to kChunk samples, four samples at a
// time, laid out per sample as the trio's lanes (left-only, right-only, linked, linked).
// Neither depends on earlier samples, so they need not wait for the envelope. The linked
// lane's peak is bit for bit one of the other two, and so are its level and target.
constexpr int kChunk = 64;

void peakLevelsAndTargets (const float* left, const float* right, int n, const CurveLanes& curve, float* levels,
                           float* targets) noexcept
{
    const V floor = splat (1.0e-9f), dbPerLog2 = splat (zqrdsp::kDbPerLog2Amplitude);
    for (int j = 0; j < n; j += 4)
    {
        const int count = std::min (4, n - j);
        V inL, inR;
        if (count == 4)
        {
            inL = _mm_loadu_ps (left + j);
            inR = _mm_loadu_ps (right + j);
        }
        else
        {
            // The last samples of a run, padded with silence whose results are dropped.
            alignas (16) float l[4] = {}, r[4] = {};
            for (int q = 0; q < count; ++q)
            {
                l[q] = left[j + q];
                r[q] = right[j + q];
            }
            inL = _mm_load_ps (l);
            inR = _mm_load_ps (r);
        }
        const V absL = magnitudeOfSanitised (inL), absR = magnitudeOfSanitised (inR);
        const V peakA = _mm_max_ps (_mm_max_ps (absL, absL), floor);
        const V peakB = _mm_max_ps (_mm_max_ps (absR, absR), floor);
        const V peakK = _mm_max_ps (_mm_max_ps (absL, absR), floor);
        const V fromA = _mm_cmpeq_ps (peakK, peakA);

        V levelA = _mm_mul_ps (dbPerLog2, fastLog2V4 (peakA));
        V levelB = _mm_mul_ps (dbPerLog2, fastLog2V4 (peakB));
        V levelK = selectV (fromA, levelA, levelB);
        V targetA = curve.target (levelA), targetB = curve.target (levelB);
        V targetK = selectV (fromA, targetA, targetB);
        V levelK2 = levelK, targetK2 = targetK;
        _MM_TRANSPOSE4_PS (levelA, levelB, levelK, levelK2);
        _MM_TRANSPOSE4_PS (targetA, targetB, targetK, targetK2);
        float* const lv = levels + 4 * j;
        float* const tg = targets + 4 * j;
        // Stored row by row: a loop over an array of rows becomes a block copy, which costs
        // more than everything else here.
        _mm_store_ps (lv, levelA);
        _mm_store_ps (tg, targetA);
        if (count > 1)
        {
            _mm_store_ps (lv + 4, levelB);
            _mm_store_ps (tg + 4, targetB);
        }
        if (count > 2)
        {
            _mm_store_ps (lv + 8, levelK);
            _mm_store_ps (tg + 8, targetK);
        }
        if (count > 3)
        {
            _mm_store_ps (lv + 12, levelK2);
            _mm_store_ps (tg + 12, targetK2);
        }
    }
}

inline float lane (V v, int i) noexcept
{
    alignas (16) float f[4];
    _mm_store_ps (f, v);
    return f[i];
}

// The auto-release trackers, in double as in autoReleaseCoefficient: lanes 0-1 and 2-3.
struct TrackerLanes
{
    __m128d lo, hi;

    static TrackerLanes load (double a, double b, double c) noexcept { return { _mm_setr_pd (a, b), _mm_set1_pd (c) }; }
    double lane (int i) const noexcept
    {
        alignas (16) double d[4];
        _mm_store_pd (d, lo);
        _mm_store_pd (d + 2, hi);
        return d[i];
    }
};

// A float lane mask widened to the two double halves.
inline __m128d maskLo (V m) noexcept { const __m128i i = _mm_castps_si128 (m); return _mm_castsi128_pd (_mm_unpacklo_epi32 (i, i)); }
inline __m128d maskHi (V m) noexcept { const __m128i i = _mm_castps_si128 (m); return _mm_castsi128_pd (_mm_unpackhi_epi32 (i, i)); }
inline __m128d selectD (__m128d mask, __m128d a, __m128d b) noexcept
{
    return _mm_or_pd (_mm_and_pd (mask, a), _mm_andnot_pd (mask, b));
}
inline __m128d lowHalf (V v) noexcept { return _mm_cvtps_pd (v); }
inline __m128d highHalf (V v) noexcept { return _mm_cvtps_pd (_mm_movehl_ps (v, v)); }

// One-pole high-pass pair then low-pass pair, as filterChannel, on one input side of all lanes.
struct FilterLanes
{
    V s1, s2, t1, t2;

    V run (V v, bool hp, bool lp, V aHp, V aLp) noexcept
    {
        if (hp)
        {
            s1 = _mm_add_ps (s1, _mm_mul_ps (aHp, _mm_sub_ps (v, s1)));
            const V h = _mm_sub_ps (v, s1);
            s2 = _mm_add_ps (s2, _mm_mul_ps (aHp, _mm_sub_ps (h, s2)));
            v = _mm_sub_ps (h, s2);
        }
        if (lp)
        {
            t1 = _mm_add_ps (t1, _mm_mul_ps (aLp, _mm_sub_ps (v, t1)));
            t2 = _mm_add_ps (t2, _mm_mul_ps (aLp, _mm_sub_ps (t1, t2)));
            v = t2;
        }
        return sanitiseV (v);
    }
};
// The first three lanes of `count` result rows into the three outputs.
void spreadResults (const float* rows, int count, float* left, float* right, float* linked) noexcept
{
    int q = 0;
    for (; q + 4 <= count; q += 4)
    {
        V r0 = _mm_load_ps (rows + 4 * q), r1 = _mm_load_ps (rows + 4 * q + 4);
        V r2 = _mm_load_ps (rows + 4 * q + 8), r3 = _mm_load_ps (rows + 4 * q + 12);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_storeu_ps (left + q, r0);
        _mm_storeu_ps (right + q, r1);
        _mm_storeu_ps (linked + q, r2);
    }
    for (; q < count; ++q)
    {
        left[q] = rows[4 * q];
        right[q] = rows[4 * q + 1];
        linked[q] = rows[4 * q + 2];
    }
}

// A lane's direction after `count` samples: that of its last sample that moved toward its
// target by more than 0.05 dB (1 attacking, 2 releasing), else `before`.
int lastDirection (const float* deltaRows, int count, int lane, int before) noexcept
{
    for (int q = count - 1; q >= 0; --q)
    {
        const float d = deltaRows[4 * q + lane];
        if (d > 0.05f)
            return 1;
        if (d < -0.05f)
            return 2;
    }
    return before;
}
} // namespace

bool ZQRBandCompressor::processTrio (ZQRBandCompressor& a, ZQRBandCompressor& b, ZQRBandCompressor& k, TrioRun& run)
{
    if (! a.sharesSettingsWith (b) || ! a.sharesSettingsWith (k) || a.params.adaptive)
        return false;
    if (run.numSamples <= 0)
        return true;

    ZQRBandCompressor* const c[3] = { &a, &b, &k };
    for (auto* comp : c)
        if (zqrdsp::floatBits (comp->params.ratio) != zqrdsp::floatBits (comp->shapeRatio)
            || zqrdsp::floatBits (comp->params.kneeDb) != zqrdsp::floatBits (comp->shapeKnee))
            comp->refreshShape();

    const Params& p = a.params;
    const bool hp = a.hpfOn, lp = a.lpfOn, filtered = hp || lp;
    const bool rms = p.detector == 1;
    const bool collapseOn = p.collapse > 0.001f;
    const float ratio = std::max (p.ratio, 1.0f);

    const V aHp = splat (a.aHp), aLp = splat (a.aLp), aRms = splat (a.aRms);
    const V threshold = splat (p.thresholdDb);
    const V inverseRatio = splat (a.shapeInverseRatio), kneeEnd = splat (a.shapeKneeEnd);
    const V minusKneeEnd = splat (-a.shapeKneeEnd), kneeScale = splat (a.shapeKneeScale);
    const V aBase = splat (a.aBase80), aRise = splat (a.aTransRise), aFall = splat (a.aTransFall);
    const V collapseScale = splat (p.collapse * 0.6f);
    const V aAttack = splat (a.aAttack), aRelease = splat (a.aRelease);
    const bool autoRelease = p.autoRelease;
    const V aSlowRelease = splat (a.aSlowRelease), releaseSpan = splat (a.aFastRelease - a.aSlowRelease);
    const __m128d aFast10 = _mm_set1_pd ((double) a.aFast10), aSlow300 = _mm_set1_pd ((double) a.aSlow300);
    const __m128d aDevRise = _mm_set1_pd ((double) a.aDevRise), aDevFall = _mm_set1_pd ((double) a.aDevFall);
    const __m128d signBitD = _mm_set1_pd (-0.0);
    TrackerLanes fast = TrackerLanes::load (a.fastTrack, b.fastTrack, k.fastTrack);
    TrackerLanes slow = TrackerLanes::load (a.slowTrack, b.slowTrack, k.slowTrack);
    TrackerLanes dev = TrackerLanes::load (a.deviation, b.deviation, k.deviation);
    const V zero = _mm_setzero_ps();

    // Left input side: a.L, b.L, k.L; right input side: a.R, b.R, k.R (the fourth lane repeats k).
    FilterLanes fl { lanes (a.filterL[0], b.filterL[0], k.filterL[0]), lanes (a.filterL[1], b.filterL[1], k.filterL[1]),
                     lanes (a.filterL[2], b.filterL[2], k.filterL[2]), lanes (a.filterL[3], b.filterL[3], k.filterL[3]) };
    FilterLanes fr { lanes (a.filterR[0], b.filterR[0], k.filterR[0]), lanes (a.filterR[1], b.filterR[1], k.filterR[1]),
                     lanes (a.filterR[2], b.filterR[2], k.filterR[2]), lanes (a.filterR[3], b.filterR[3], k.filterR[3]) };
    V meanL = lanes (a.meanSqL, b.meanSqL, k.meanSqL), meanR = lanes (a.meanSqR, b.meanSqR, k.meanSqR);
    V env = lanes (a.env, b.env, k.env), base = lanes (a.base, b.base, k.base), extra = lanes (a.extra, b.extra, k.extra);

    V level = zero, collapseDb = zero, attackMask = zero, releaseMask = zero;
    V maxLevel = _mm_setr_ps (run.maxLevelDb, run.maxLevelDb, run.linkedMaxLevelDb, run.linkedMaxLevelDb);
    V maxCollapse = splat (run.linkedMaxCollapseDb);
    int direction = run.leftDirection;
    int linkedDirection = run.linkedDirection;

    // Plain peak detection (no filters, no RMS) takes its levels and targets from a pass over
    // a chunk of samples first; everything else runs sample by sample as below.
    const bool plainPeak = ! filtered && ! rms;
    const CurveLanes curve { threshold, inverseRatio, kneeEnd, minusKneeEnd, kneeScale };
    alignas (16) float chunkLevels[4 * kChunk], chunkTargets[4 * kChunk];
    // Per sample, the lanes' results and their distance to the target, spread to the outputs
    // and read for the directions after each chunk rather than sample by sample.
    alignas (16) float chunkResults[4 * kChunk], chunkDeltas[4 * kChunk];
    V delta = zero;
    bool trackersReset = false; // a non-finite result resets the trackers even where they rest

    for (int chunkStart = 0; chunkStart < run.numSamples; chunkStart += kChunk)
    {
    const int chunkEnd = std::min (run.numSamples, chunkStart + kChunk);
    if (plainPeak)
        peakLevelsAndTargets (run.left + chunkStart, run.right + chunkStart, chunkEnd - chunkStart, curve,
                              chunkLevels, chunkTargets);

    for (int j = chunkStart; j < chunkEnd; ++j)
    {
        V target;
        if (plainPeak)
        {
            level = _mm_load_ps (chunkLevels + 4 * (j - chunkStart));
            maxLevel = _mm_max_ps (maxLevel, level);
            target = _mm_load_ps (chunkTargets + 4 * (j - chunkStart));
        }
        else
        {
        // (l, r) sanitised once, then spread: the left inputs of the lanes are l, r, l and
        // their right inputs l, r, r.
        const V pair = sanitiseV (_mm_unpacklo_ps (_mm_load_ss (run.left + j), _mm_load_ss (run.right + j)));
        V inL = _mm_shuffle_ps (pair, pair, _MM_SHUFFLE (0, 0, 1, 0));
        V inR = _mm_shuffle_ps (pair, pair, _MM_SHUFFLE (1, 1, 1, 0));
        if (filtered)
        {
            inL = fl.run (inL, hp, lp, aHp, aLp);
            inR = fr.run (inR, hp, lp, aHp, aLp);
        }

        if (rms)
        {
            meanL = _mm_add_ps (meanL, _mm_mul_ps (aRms, _mm_sub_ps (_mm_mul_ps (inL, inL), meanL)));
            meanL = _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (meanL, zero), finiteMask (meanL)), meanL);
            meanR = _mm_add_ps (meanR, _mm_mul_ps (aRms, _mm_sub_ps (_mm_mul_ps (inR, inR), meanR)));
            const V rightOk = _mm_and_ps (_mm_cmpge_ps (meanR, zero), finiteMask (meanR));
            meanR = _mm_and_ps (rightOk, meanR);
            V power = _mm_max_ps (meanL, splat (1.0e-12f));
            power = selectV (rightOk, _mm_max_ps (power, meanR), power);
            level = _mm_mul_ps (splat (zqrdsp::kDbPerLog2Power), fastLog2V (power));
            level = selectV (finiteMask (level), level, splat (zqrdsp::kFloorLevelDb));
        }
        else
        {
            const V peak = _mm_max_ps (_mm_max_ps (absV (inL), absV (inR)), splat (1.0e-9f));
            level = _mm_mul_ps (splat (zqrdsp::kDbPerLog2Amplitude), fastLog2V (peak));
        }
        maxLevel = _mm_max_ps (maxLevel, level);
        target = curve.target (level);
        }

        V release = aRelease;
        if (autoRelease)
        {
            // As autoReleaseCoefficient: the trackers move only while the target exceeds 0.01 dB.
            const V moving = _mm_cmpgt_ps (target, splat (0.01f));
            auto track = [&] (__m128d& f, __m128d& sl, __m128d& dv, __m128d t, __m128d move)
            {
                const __m128d nf = _mm_add_pd (f, _mm_mul_pd (aFast10, _mm_sub_pd (t, f)));
                const __m128d ns = _mm_add_pd (sl, _mm_mul_pd (aSlow300, _mm_sub_pd (t, sl)));
                const __m128d d = _mm_andnot_pd (signBitD, _mm_sub_pd (nf, ns));
                const __m128d coefficient = selectD (_mm_cmplt_pd (dv, d), aDevRise, aDevFall);
                const __m128d nd = _mm_add_pd (dv, _mm_mul_pd (coefficient, _mm_sub_pd (d, dv)));
                f = selectD (move, nf, f);
                sl = selectD (move, ns, sl);
                dv = selectD (move, nd, dv);
            };
            track (fast.lo, slow.lo, dev.lo, lowHalf (target), maskLo (moving));
            track (fast.hi, slow.hi, dev.hi, highHalf (target), maskHi (moving));
            const V deviation = _mm_movelh_ps (_mm_cvtpd_ps (dev.lo), _mm_cvtpd_ps (dev.hi));
            const V blend = _mm_min_ps (_mm_max_ps (_mm_div_ps (deviation, splat (3.0f)), zero), splat (1.0f));
            release = _mm_add_ps (aSlowRelease, _mm_mul_ps (releaseSpan, blend));
        }

        base = _mm_add_ps (base, _mm_mul_ps (aBase, _mm_sub_ps (target, base)));
        if (collapseOn)
        {
            const V excess = _mm_max_ps (_mm_sub_ps (_mm_sub_ps (target, base), splat (3.0f)), zero);
            const V goal = _mm_min_ps (_mm_mul_ps (collapseScale, excess), splat (4.0f));
            const V coefficient = selectV (_mm_cmplt_ps (extra, goal), aRise, aFall);
            extra = _mm_add_ps (extra, _mm_mul_ps (coefficient, _mm_sub_ps (goal, extra)));
        }
        else
        {
            extra = zero;
        }

        delta = _mm_sub_ps (target, env);
        // Both moves are taken and one kept: the comparison then stays off the envelope's
        // sample-to-sample chain, and the result is the same bits as choosing the coefficient first.
        const V attackMove = _mm_add_ps (env, _mm_mul_ps (delta, aAttack));
        const V releaseMove = _mm_add_ps (env, _mm_mul_ps (delta, release));
        env = selectV (_mm_cmpgt_ps (delta, zero), attackMove, releaseMove);

        V result = _mm_add_ps (env, extra);
        const V finite = finiteMask (result);
        if ((_mm_movemask_ps (finite) & 7) != 7)
        {
            env = _mm_and_ps (finite, env);
            base = _mm_and_ps (finite, base);
            extra = _mm_and_ps (finite, extra);
            result = _mm_and_ps (finite, result);
            trackersReset = true;
            for (auto* t : { &fast, &slow, &dev })
            {
                t->lo = _mm_and_pd (maskLo (finite), t->lo);
                t->hi = _mm_and_pd (maskHi (finite), t->hi);
            }
        }
        collapseDb = extra;
        if (collapseOn)
            maxCollapse = _mm_max_ps (maxCollapse, extra);
        result = _mm_max_ps (zero, result);

        _mm_store_ps (chunkResults + 4 * (j - chunkStart), result);
        _mm_store_ps (chunkDeltas + 4 * (j - chunkStart), delta);
    }
    spreadResults (chunkResults, chunkEnd - chunkStart, run.reductionLeft + chunkStart,
                   run.reductionRight + chunkStart, run.reductionLinked + chunkStart);
    direction = lastDirection (chunkDeltas, chunkEnd - chunkStart, 0, direction);
    linkedDirection = lastDirection (chunkDeltas, chunkEnd - chunkStart, 2, linkedDirection);
    }
    attackMask = _mm_cmpgt_ps (delta, splat (0.05f));
    releaseMask = _mm_cmplt_ps (delta, splat (-0.05f));

    const int attacking = _mm_movemask_ps (attackMask), releasing = _mm_movemask_ps (releaseMask);
    // Each lane vector is stored once and read back per instance. Filter, RMS and tracker
    // states only move where their stage runs (or, for the trackers, a reset), so only then
    // are they written back.
    struct Lanes
    {
        alignas (16) float f[4];
        explicit Lanes (V v) noexcept { _mm_store_ps (f, v); }
    };
    const Lanes envOut (env), baseOut (base), extraOut (extra), levelOut (level), collapseOut (collapseDb);
    for (int i = 0; i < 3; ++i)
    {
        ZQRBandCompressor& comp = *c[i];
        comp.env = envOut.f[i];
        comp.base = baseOut.f[i];
        comp.extra = extraOut.f[i];
        comp.levelDb = levelOut.f[i];
        comp.effectiveRatio = ratio;
        comp.collapseDb = collapseOut.f[i];
        comp.attacking = (attacking & (1 << i)) != 0;
        comp.releasing = (releasing & (1 << i)) != 0;
    }
    if (filtered)
    {
        const Lanes s1L (fl.s1), s2L (fl.s2), t1L (fl.t1), t2L (fl.t2);
        const Lanes s1R (fr.s1), s2R (fr.s2), t1R (fr.t1), t2R (fr.t2);
        for (int i = 0; i < 3; ++i)
        {
            ZQRBandCompressor& comp = *c[i];
            comp.filterL[0] = s1L.f[i];
            comp.filterL[1] = s2L.f[i];
            comp.filterL[2] = t1L.f[i];
            comp.filterL[3] = t2L.f[i];
            comp.filterR[0] = s1R.f[i];
            comp.filterR[1] = s2R.f[i];
            comp.filterR[2] = t1R.f[i];
            comp.filterR[3] = t2R.f[i];
        }
    }
    if (rms)
    {
        const Lanes meanLOut (meanL), meanROut (meanR);
        for (int i = 0; i < 3; ++i)
        {
            c[i]->meanSqL = meanLOut.f[i];
            c[i]->meanSqR = meanROut.f[i];
        }
    }
    if (autoRelease || trackersReset)
        for (int i = 0; i < 3; ++i)
        {
            c[i]->fastTrack = fast.lane (i);
            c[i]->slowTrack = slow.lane (i);
            c[i]->deviation = dev.lane (i);
        }

    run.maxLevelDb = std::max ({ run.maxLevelDb, lane (maxLevel, 0), lane (maxLevel, 1), lane (maxLevel, 2) });
    run.maxRatio = std::max (run.maxRatio, ratio);
    run.leftDirection = direction;
    run.linkedMaxLevelDb = lane (maxLevel, 2);
    run.linkedMaxCollapseDb = lane (maxCollapse, 2);
    run.linkedDirection = linkedDirection;
    return true;
}

#endif
