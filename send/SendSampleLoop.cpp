// Per-sample half of the Send's processing: delay, local compressors with the Sum's
// settings, the joined decision, their blend, lag, makeup, mix, null test and fades.
// Audio thread only; no bridge access, no allocation.
#include "send/SendBlockContext.h"

#include "dsp/FiniteFour.h"
#include "dsp/ZQRBandCompressorSample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
constexpr float kMaxReductionDb = 120.0f;
constexpr float kLog2of10Over20 = 0.16609640474436813f;

// Written as comparisons so that loops using them vectorise.
bool isFinite (float v) noexcept { return std::abs (v) <= std::numeric_limits<float>::max(); }
float finiteOrZero (float v) noexcept { return isFinite (v) ? v : 0.0f; }

// A reduction in dB as it may be combined: 0 for negative or non-finite, at most 120.
float limitReduction (float v) noexcept
{
    const float upper = v > kMaxReductionDb ? kMaxReductionDb : v;
    return v > 0.0f ? upper : 0.0f;
}

// Selects only (no min/max), so that loops using it vectorise; NaN gives `lo`.
float clampSelect (float v, float lo, float hi) noexcept
{
    const float upper = v > hi ? hi : v;
    return v > lo ? upper : lo;
}

// 10^(db/20) for -100 < db <= 24 (the only range the Send asks for), relative error below
// 1e-6 (-120 dB), without a library call: it runs twice per stereo frame.
float dbToGain (float db) noexcept
{
    const bool audible = db > -100.0f;
    const float x = std::clamp (db, -100.0f, 60.0f) * kLog2of10Over20;
    const float shifted = x + 0.5f;
    const int truncated = (int) shifted;
    // floor (shifted) by arithmetic on the comparison: as a branch or select, loops using this
    // evaluate the polynomial below for both candidates.
    const int whole = truncated - (int) ((float) truncated > shifted);
    const float f = x - (float) whole; // -0.5 .. 0.5
    float p = 1.535336188319500e-4f;
    p = p * f + 1.339887440266574e-3f;
    p = p * f + 9.618437357674640e-3f;
    p = p * f + 5.550332471162809e-2f;
    p = p * f + 2.402264791363012e-1f;
    p = p * f + 6.931472028550421e-1f;
    const float fraction = 1.0f + p * f;
    const int32_t exponentBits = (whole + 127) << 23;
    float scale;
    std::memcpy (&scale, &exponentBits, sizeof (scale));
    return audible ? fraction * scale : 0.0f;
}

// The largest of `start` and v[0..n) (of |v| for largestMagnitude); a NaN in v is passed over.
// The compiler does not vectorise a float maximum by itself (it keeps NaN and signed-zero order).
template <bool magnitude>
float largestOf (const float* v, int n, float start) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    const __m128 mask = _mm_castsi128_ps (_mm_set1_epi32 (magnitude ? 0x7fffffff : -1));
    __m128 acc = _mm_set1_ps (start);
    for (; j + 4 <= n; j += 4)
        acc = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (v + j), mask), acc); // NaN operand: acc kept
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, acc);
    for (float l : lanes)
        start = l > start ? l : start;
#endif
    for (; j < n; ++j)
    {
        const float a = magnitude ? std::abs (v[j]) : v[j];
        start = a > start ? a : start;
    }
    return start;
}

float largest (const float* v, int n, float start) noexcept { return largestOf<false> (v, n, start); }
float largestMagnitude (const float* v, int n, float start) noexcept { return largestOf<true> (v, n, start); }

// A ramp as the per-sample loops read it: a run's filled values, or one value for the whole
// run while the ramp rests (the loops then read no arrays and the fills are skipped).
struct FilledRamp
{
    const float* values;
    float operator[] (int j) const noexcept { return values[j]; }
#if defined(__SSE2__)
    __m128 four (int j) const noexcept { return _mm_loadu_ps (values + j); }
#endif
};
struct RestingRamp
{
    float value;
    float operator[] (int) const noexcept { return value; }
#if defined(__SSE2__)
    __m128 four (int) const noexcept { return _mm_set1_ps (value); }
#endif
};

#if defined(__SSE2__)
// clampSelect on four values: the maximum returns its second operand for a NaN, as clampSelect
// does. The compiler keeps clampSelect's comparisons as three-instruction selects.
__m128 clampFour (__m128 v, float lo, float hi) noexcept
{
    return _mm_min_ps (_mm_max_ps (v, _mm_set1_ps (lo)), _mm_set1_ps (hi));
}
#endif

// Local and joined reduction, blended by cohesion, for one channel.
template <typename Ramp>
void blendReductions (const float* gr, const float* grLinked, const float* decision, const float* weight,
                      const Ramp& decisionFade, const Ramp& link, const Ramp& dryWet, const Ramp& share,
                      float* applied, int len) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    // Four at a time, operation for operation as below.
    for (; j + 4 <= len; j += 4)
    {
        const __m128 coh = clampFour (_mm_mul_ps (decisionFade.four (j), _mm_loadu_ps (weight + j)), 0.0f, 1.0f);
        const __m128 l = clampFour (link.four (j), 0.0f, 1.0f);
        const __m128 g = _mm_loadu_ps (gr + j);
        const __m128 linked = _mm_add_ps (g, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (grLinked + j), g), l));
        const __m128 local = clampFour (_mm_mul_ps (linked, dryWet.four (j)), 0.0f, kMaxReductionDb);
        const __m128 joined = clampFour (_mm_mul_ps (share.four (j), _mm_loadu_ps (decision + j)), 0.0f, kMaxReductionDb);
        _mm_storeu_ps (applied + j, _mm_add_ps (local, _mm_mul_ps (_mm_sub_ps (joined, local), coh)));
    }
#endif
    for (; j < len; ++j)
    {
        const float coh = clampSelect (decisionFade[j] * weight[j], 0.0f, 1.0f);
        const float l = clampSelect (link[j], 0.0f, 1.0f);
        const float local = limitReduction ((gr[j] + (grLinked[j] - gr[j]) * l) * dryWet[j]);
        const float joined = limitReduction (share[j] * decision[j]);
        applied[j] = local + (joined - local) * coh;
    }
}

// Makeup, mix, null test, engagement and bypass of one channel.
template <typename Ramp>
void renderChannel (const float* v, const float* vdry, const float* lagged, const Ramp& makeup, const Ramp& mix,
                    const Ramp& nullFade, const Ramp& engaged, const Ramp& activity, bool settingsInForce,
                    float* out, int len) noexcept
{
    if (settingsInForce)
    {
        for (int j = 0; j < len; ++j)
        {
            const float gain = dbToGain (makeup[j] - lagged[j]);
            const float m = mix[j];
            const float y = (1.0f - m) * v[j] + m * gain * v[j] - nullFade[j] * v[j];
            const float wet = v[j] + (y - v[j]) * engaged[j];
            const float o = vdry[j] + (wet - vdry[j]) * activity[j];
            out[j] = isFinite (o) ? o : 0.0f;
        }
    }
    else
    {
        for (int j = 0; j < len; ++j)
        {
            const float o = vdry[j] + (v[j] - vdry[j]) * activity[j];
            out[j] = isFinite (o) ? o : 0.0f;
        }
    }
}

#if defined(__SSE2__)
// dbToGain on four values, operation for operation, so the same bits. Left to itself the
// compiler vectorises dbToGain with the clamped ends as cases of their own, near twice the work.
__m128 dbToGain4 (__m128 db) noexcept
{
    const __m128 audible = _mm_cmpgt_ps (db, _mm_set1_ps (-100.0f));
    // As the clamp for every number; a NaN becomes -100 here, inaudible either way.
    const __m128 clamped = _mm_min_ps (_mm_max_ps (db, _mm_set1_ps (-100.0f)), _mm_set1_ps (60.0f));
    const __m128 x = _mm_mul_ps (clamped, _mm_set1_ps (kLog2of10Over20));
    const __m128 shifted = _mm_add_ps (x, _mm_set1_ps (0.5f));
    const __m128i truncated = _mm_cvttps_epi32 (shifted);
    // A true comparison is all ones, i.e. -1: floor (shifted).
    const __m128i whole = _mm_add_epi32 (truncated, _mm_castps_si128 (_mm_cmpgt_ps (_mm_cvtepi32_ps (truncated), shifted)));
    const __m128 f = _mm_sub_ps (x, _mm_cvtepi32_ps (whole));
    __m128 p = _mm_set1_ps (1.535336188319500e-4f);
    for (const float c : { 1.339887440266574e-3f, 9.618437357674640e-3f, 5.550332471162809e-2f, 2.402264791363012e-1f,
                           6.931472028550421e-1f })
        p = _mm_add_ps (_mm_mul_ps (p, f), _mm_set1_ps (c));
    const __m128 fraction = _mm_add_ps (_mm_set1_ps (1.0f), _mm_mul_ps (p, f));
    const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (whole, _mm_set1_epi32 (127)), 23));
    return _mm_and_ps (audible, _mm_mul_ps (fraction, scale));
}
#endif

// renderChannel's result for a fully wet, engaged, active channel without null test.
void renderGainOnly (const float* v, const float* lagged, float makeup, float* out, int len) noexcept
{
    int j = 0;
#if defined(__SSE2__)
    for (; j + 4 <= len; j += 4)
    {
        const __m128 db = _mm_sub_ps (_mm_set1_ps (makeup), _mm_loadu_ps (lagged + j));
        _mm_storeu_ps (out + j, zqrdsp::finiteOrZero4 (_mm_mul_ps (dbToGain4 (db), _mm_loadu_ps (v + j))));
    }
#endif
    for (; j < len; ++j)
    {
        const float o = dbToGain (makeup - lagged[j]) * v[j];
        out[j] = isFinite (o) ? o : 0.0f;
    }
}

template <typename Smoother>
void fillRamp (Smoother& s, float* out, int len) noexcept
{
    if (! s.isSmoothing())
    {
        std::fill (out, out + len, s.getTargetValue());
        return;
    }
    for (int j = 0; j < len; ++j)
        out[j] = s.getNextValue();
}
} // namespace

void ZQRSendProcessor::applyRecordToCompressors (const RemoteSettings& cur, float hpfHz, float lpfHz, Ramps& r)
{
    auto p = cur.compressor;
    p.adaptive = cur.mode == (int) DistributionMode::adaptive;
    p.hpfHz = hpfHz;
    p.lpfHz = lpfHz;
    compLeft.setParams (p);
    compRight.setParams (p);
    compLinked.setParams (p);

    appliedSerial = cur.serial;
    appliedPacked = cur.packed;
    appliedHpf = hpfHz;
    appliedLpf = lpfHz;

    r.makeup.setTargetValue (cur.makeupDb);
    r.mix.setTargetValue (cur.mix);
    r.cohesion.setTargetValue (cur.cohesion);
    r.nullFade.setTargetValue (cur.nullTest ? 1.0f : 0.0f);
}

void ZQRSendProcessor::overrideRatio (const RemoteSettings& cur, float ownLevelDb)
{
    const float r0 = cur.compressor.ratio;
    float r = r0;
    if (cur.mode == (int) DistributionMode::density)
    {
        // Halved when only one Send on the Bus is active, doubled when all are.
        float f = 0.5f;
        if (cur.activeSends >= 2 && cur.busSends >= 2)
        {
            const float q = (float) (cur.activeSends - 1) / (float) (cur.busSends - 1);
            f = q < 0.0f ? 0.5f : (q > 1.0f ? 2.0f : 0.5f + 1.5f * q);
        }
        r = f * r0;
    }
    else if (cur.mode == (int) DistributionMode::peer)
    {
        // A track well above the Bus reference gets a higher ratio.
        const float e = ownLevelDb - cur.busLevelDb;
        if (e >= 3.0f)
            r = r0 + (2.0f * e / 3.0f + 3.0f / e) / 3.0f;
    }

    r = std::isfinite (r) ? std::clamp (r, 1.0f, 100.0f) : 1.0f;
    compLeft.params.ratio = r;
    compRight.params.ratio = r;
    compLinked.params.ratio = r;
}

// One run of consecutive samples of a block whose delayed audio shares one settings record.
struct ZQRSendProcessor::Run
{
    static constexpr int N = kRunLength;
    int len = 0;
    int offset = 0; // of the first sample in the block
    float ld[N], rd[N], ldry[N], rdry[N];
    float grL[N], grR[N], grK[N];
    float makeup[N], mix[N], nullFade[N], engaged[N], activity[N];
    float decisionFade[N], dryWet[N], sendShare[N], link[N], lag[N];
    float decL[N], decR[N], weight[N];
    float appliedL[N], appliedR[N], laggedL[N], laggedR[N];
};

void ZQRSendProcessor::runLocalDetectors (Run& run, const RemoteSettings& cur, const BlockContext& ctx, Ramps& r,
                                          bool& ratioDone, LoopResult& res)
{
    // Settings change only where a new record leaves the delay, i.e. at the start of a run.
    if (cur.serial != appliedSerial || ctx.hpfHz != appliedHpf || ctx.lpfHz != appliedLpf)
    {
        applyRecordToCompressors (cur, ctx.hpfHz, ctx.lpfHz, r);
        overrideRatio (cur, ctx.ownLevelDb);
        ratioDone = true;
    }
    else if (! ratioDone)
    {
        overrideRatio (cur, ctx.ownLevelDb);
        ratioDone = true;
    }

    res.lastThresholdDb = cur.compressor.thresholdDb;
    runDetectors (run, ctx, res);
}

void ZQRSendProcessor::runDetectors (Run& run, const BlockContext& ctx, LoopResult& res)
{
    // A stereo track's three detectors share their settings: run them side by side.
    if (ctx.stereo)
    {
        ZQRBandCompressor::TrioRun trio;
        trio.left = run.ld;
        trio.right = run.rd;
        trio.numSamples = run.len;
        trio.reductionLeft = run.grL;
        trio.reductionRight = run.grR;
        trio.reductionLinked = run.grK;
        trio.maxLevelDb = res.maxLevelDb;
        trio.maxRatio = res.maxRatio;
        trio.leftDirection = res.attacking ? 1 : (res.releasing ? 2 : 0);
        if (ZQRBandCompressor::processTrio (compLeft, compRight, compLinked, trio))
        {
            res.maxLevelDb = trio.maxLevelDb;
            res.maxRatio = trio.maxRatio;
            res.attacking = trio.leftDirection == 1;
            res.releasing = trio.leftDirection == 2;
            return;
        }
    }

    float maxRatio = res.maxRatio, maxLevel = res.maxLevelDb;
    bool attacking = res.attacking, releasing = res.releasing;
    for (int j = 0; j < run.len; ++j)
    {
        const float ld = run.ld[j], rd = run.rd[j];
        const float grL = compLeft.processStereoSample (ld, ld);
        float ratio = compLeft.effectiveRatio;
        float level = compLeft.levelDb;
        if (ctx.stereo)
        {
            run.grR[j] = compRight.processStereoSample (rd, rd);
            run.grK[j] = compLinked.processStereoSample (ld, rd);
            ratio = std::max (ratio, compRight.effectiveRatio);
            level = std::max (level, compRight.levelDb);
        }
        else
        {
            // The right detector does not run on a mono track, so it adds nothing to the statistics.
            run.grR[j] = grL;
            run.grK[j] = compLinked.processStereoSample (ld, ld);
        }
        run.grL[j] = grL;
        maxRatio = std::max ({ maxRatio, ratio, compLinked.effectiveRatio });
        maxLevel = std::max ({ maxLevel, level, compLinked.levelDb });

        if (compLeft.attacking)
        {
            attacking = true;
            releasing = false;
        }
        else if (compLeft.releasing)
        {
            releasing = true;
            attacking = false;
        }
    }
    res.maxRatio = maxRatio;
    res.maxLevelDb = maxLevel;
    res.attacking = attacking;
    res.releasing = releasing;
}

void ZQRSendProcessor::glideToNewDecisionSource (Run& run, int source, bool weightFromDecision, Ramps& r)
{
    // Another Sum's decision (the Send changed Bus, or another Sum took over) would step the
    // joined reduction: it glides in from the last decision applied instead.
    if (source != decisionSource)
    {
        if (decisionSource >= 0)
        {
            switchFromL = heldDecisionL;
            switchFromR = heldDecisionR;
            switchFromWeight = heldWeight;
            r.decisionSwitch.setCurrentAndTargetValue (1.0f);
            r.decisionSwitch.setTargetValue (0.0f);
        }
        decisionSource = source;
    }
    if (! r.decisionSwitch.isSmoothing())
        return;

    for (int j = 0; j < run.len; ++j)
    {
        const float from = r.decisionSwitch.getNextValue();
        run.decL[j] += (switchFromL - run.decL[j]) * from;
        run.decR[j] += (switchFromR - run.decR[j]) * from;
        if (weightFromDecision)
            run.weight[j] += (switchFromWeight - run.weight[j]) * from;
    }
}

void ZQRSendProcessor::renderRun (Run& run, const RemoteSettings& cur, bool settingsInForce, const BlockContext& ctx,
                                  Ramps& r, float* outL, float* outR, LoopResult& res)
{
    const int len = run.len;
    const bool sumFound = cur.sumFound;
    const bool packedLayout = settingsInForce && (sumFound ? cur.packed : appliedPacked);

    // Joined decision.
    const float* const a = decisionScratch.getReadPointer (0) + run.offset;
    const float* const b = decisionScratch.getReadPointer (1) + run.offset;
    if (ctx.decisionOk)
    {
        if (packedLayout)
        {
            fillRamp (r.cohesion, run.weight, len);
            int j = 0;
#if defined(__SSE2__)
            // As std::clamp: the bound is the first operand, so a -0 passes as it is.
            for (; j + 4 <= len; j += 4)
            {
                const __m128 l = _mm_max_ps (_mm_setzero_ps(), zqrdsp::finiteOrZero4 (_mm_loadu_ps (a + j)));
                _mm_storeu_ps (run.decL + j, _mm_min_ps (_mm_set1_ps (kMaxReductionDb), l));
                _mm_storeu_ps (run.decR + j, zqrdsp::finiteOrZero4 (_mm_loadu_ps (b + j)));
            }
#endif
            for (; j < len; ++j)
            {
                run.decL[j] = std::clamp (finiteOrZero (a[j]), 0.0f, kMaxReductionDb);
                run.decR[j] = finiteOrZero (b[j]);
            }
        }
        else
        {
            // Earlier layout: the first channel carries the weight, the second one reduction.
            for (int j = 0; j < len; ++j)
            {
                run.weight[j] = std::clamp (finiteOrZero (a[j]), 0.0f, 1.0f);
                run.decL[j] = run.decR[j] = finiteOrZero (b[j]);
            }
        }
        // Samples whose audio precedes a jump keep the decision last applied (see settleHeldHead).
        for (int j = 0, held = std::clamp (ctx.heldHead - run.offset, 0, len); j < held; ++j)
        {
            run.decL[j] = heldDecisionL;
            run.decR[j] = heldDecisionR;
            if (! packedLayout)
                run.weight[j] = heldWeight;
        }
        glideToNewDecisionSource (run, ctx.decisionSlot, ! packedLayout, r);
        heldDecisionL = run.decL[len - 1];
        heldDecisionR = run.decR[len - 1];
        heldWeight = run.weight[len - 1];
        r.decisionFade.setTargetValue (sumFound ? 1.0f : 0.0f);
    }
    else
    {
        std::fill (run.decL, run.decL + len, heldDecisionL);
        std::fill (run.decR, run.decR + len, heldDecisionR);
        if (packedLayout)
            fillRamp (r.cohesion, run.weight, len);
        else
            std::fill (run.weight, run.weight + len, heldWeight);
        // A decision held across a jump stays in force; otherwise the joined share fades out.
        if (! ctx.decisionHeld)
            r.decisionFade.setTargetValue (0.0f);
    }
    // Mostly every ramp rests: the loops then take single values instead of filled runs.
    const bool resting = ! (r.decisionFade.isSmoothing() || r.dryWet.isSmoothing() || r.sendToSum.isSmoothing()
                            || r.link.isSmoothing() || r.lag.isSmoothing() || r.makeup.isSmoothing()
                            || r.mix.isSmoothing() || r.nullFade.isSmoothing() || r.engagedFade.isSmoothing()
                            || r.bypass.isSmoothing());
    if (resting)
    {
        const RestingRamp decisionFade { r.decisionFade.getTargetValue() }, link { r.link.getTargetValue() },
            dryWet { r.dryWet.getTargetValue() }, share { r.sendToSum.getTargetValue() };
        blendReductions (run.grL, run.grK, run.decL, run.weight, decisionFade, link, dryWet, share, run.appliedL, len);
        blendReductions (run.grR, run.grK, run.decR, run.weight, decisionFade, link, dryWet, share, run.appliedR, len);
        run.lag[0] = r.lag.getTargetValue(); // the only lag value a resting run reads
    }
    else
    {
        fillRamp (r.decisionFade, run.decisionFade, len);
        fillRamp (r.dryWet, run.dryWet, len);
        fillRamp (r.sendToSum, run.sendShare, len);
        fillRamp (r.link, run.link, len);
        fillRamp (r.lag, run.lag, len);
        const FilledRamp decisionFade { run.decisionFade }, link { run.link }, dryWet { run.dryWet },
            share { run.sendShare };
        blendReductions (run.grL, run.grK, run.decL, run.weight, decisionFade, link, dryWet, share, run.appliedL, len);
        blendReductions (run.grR, run.grK, run.decR, run.weight, decisionFade, link, dryWet, share, run.appliedR, len);
    }
    res.maxGrL = largest (run.appliedL, len, res.maxGrL);
    if (ctx.stereo)
        res.maxGrR = largest (run.appliedR, len, res.maxGrR);

    // Into the lag rings, then back out `lag` samples later. The rings are one run longer than
    // the longest lag, so nothing written here is read back before its time.
    const int ringSize = (int) lagRingL.size();
    const int maxLag = lagLength - 1;
    const float lagSamplesPerUnit = 200.0f * 0.001f * ctx.rate;
    float* const lagL = lagRingL.data();
    float* const lagR = lagRingR.data();
    // Copies between a run and a ring position, in at most two pieces.
    auto intoRing = [ringSize] (const float* from, float* ring, int at, int count)
    {
        const int first = std::min (count, ringSize - at);
        std::copy (from, from + first, ring + at);
        std::copy (from + first, from + count, ring);
    };
    auto outOfRing = [ringSize] (const float* ring, int at, float* to, int count)
    {
        const int first = std::min (count, ringSize - at);
        std::copy (ring + at, ring + at + first, to);
        std::copy (ring, ring + (count - first), to + first);
    };

    const int g0 = lagWriteIndex;
    const float* laggedL = run.laggedL;
    const float* laggedR = run.laggedR;
    intoRing (run.appliedL, lagL, g0, len);
    intoRing (run.appliedR, lagR, g0, len);
    auto lagOffsetFor = [&] (float lag) { return std::min ((int) std::nearbyint (lag * lagSamplesPerUnit), maxLag); };
    if (resting || std::all_of (run.lag + 1, run.lag + len, [first = run.lag[0]] (float v) { return v == first; }))
    {
        // A steady lag: one contiguous read per channel, none without lag (the run itself).
        const int lagOffset = lagOffsetFor (run.lag[0]);
        int gr = g0 - lagOffset;
        if (gr < 0)
            gr += ringSize;
        if (lagOffset == 0)
        {
            laggedL = run.appliedL;
            laggedR = run.appliedR;
        }
        else
        {
            outOfRing (lagL, gr, run.laggedL, len);
            outOfRing (lagR, gr, run.laggedR, len);
        }
    }
    else
    {
        int g = g0;
        float lastLag = -1.0f;
        int lagOffset = 0;
        for (int j = 0; j < len; ++j)
        {
            if (run.lag[j] != lastLag)
            {
                lastLag = run.lag[j];
                lagOffset = lagOffsetFor (lastLag);
            }
            int gr = g - lagOffset;
            if (gr < 0)
                gr += ringSize;
            run.laggedL[j] = lagL[gr];
            run.laggedR[j] = lagR[gr];
            if (++g == ringSize)
                g = 0;
        }
    }
    lagWriteIndex = (g0 + len) % ringSize;

    // Makeup, mix, null test, engagement and bypass.
    auto render = [&] (const auto& makeup, const auto& mix, const auto& nullFade, const auto& engaged,
                       const auto& activity)
    {
        renderChannel (run.ld, run.ldry, laggedL, makeup, mix, nullFade, engaged, activity, settingsInForce,
                       outL + run.offset, len);
        if (ctx.stereo)
            renderChannel (run.rd, run.rdry, laggedR, makeup, mix, nullFade, engaged, activity, settingsInForce,
                           outR + run.offset, len);
    };
    if (resting && settingsInForce && r.mix.getTargetValue() == 1.0f && r.nullFade.getTargetValue() == 0.0f
        && r.engagedFade.getTargetValue() == 1.0f && r.bypass.getTargetValue() == 1.0f)
    {
        // Fully wet, engaged, not bypassed, no null test: the general mix reduces to the gain
        // alone (within two rounding steps of it).
        const float makeup = r.makeup.getTargetValue();
        renderGainOnly (run.ld, laggedL, makeup, outL + run.offset, len);
        if (ctx.stereo)
            renderGainOnly (run.rd, laggedR, makeup, outR + run.offset, len);
        return;
    }
    if (resting)
    {
        render (RestingRamp { r.makeup.getTargetValue() }, RestingRamp { r.mix.getTargetValue() },
                RestingRamp { r.nullFade.getTargetValue() }, RestingRamp { r.engagedFade.getTargetValue() },
                RestingRamp { r.bypass.getTargetValue() });
        return;
    }
    fillRamp (r.makeup, run.makeup, len);
    fillRamp (r.mix, run.mix, len);
    fillRamp (r.nullFade, run.nullFade, len);
    fillRamp (r.engagedFade, run.engaged, len);
    fillRamp (r.bypass, run.activity, len);
    render (FilledRamp { run.makeup }, FilledRamp { run.mix }, FilledRamp { run.nullFade },
            FilledRamp { run.engaged }, FilledRamp { run.activity });
}

ZQRSendProcessor::LoopResult ZQRSendProcessor::runSampleLoop (juce::AudioBuffer<float>& buffer, const BlockContext& ctx)
{
    LoopResult res;

    // The record is stored once per block; every sample of the block refers to it. A slot
    // is reused only after delayLength further blocks, when no delayed sample refers to it.
    const int32_t recordIndex = nextRecordIndex;
    blockRecords[(size_t) recordIndex] = ctx.record;
    nextRecordIndex = (nextRecordIndex + 1) % delayLength;

    const float* const inDryL = dryScratch.getReadPointer (0);
    const float* const inDryR = dryScratch.getReadPointer (1);
    const float* const inTrimL = trimScratch.getReadPointer (0);
    const float* const inTrimR = trimScratch.getReadPointer (1);
    float* const outL = buffer.getWritePointer (0);
    float* const outR = ctx.stereo ? buffer.getWritePointer (1) : nullptr;
    int32_t* const ring = settingsRing.data();

    // The ramps live in a local copy for the loop (kept in registers across compressor calls).
    Ramps r = ramps;
    bool ratioDone = false;

    // A run never spans more than `latency` samples, so everything it reads from the delay
    // lines and the settings ring was written before the run started.
    const int maxRun = std::min (kRunLength, latency);
    int w = writeIndex;
    Run run;

    for (int k = 0; k < ctx.n; k += run.len)
    {
        int i = w - latency;
        if (i < 0)
            i += delayLength;

        const int32_t curIndex = ring[i];
        const int limit = std::min (maxRun, ctx.n - k);
        // The samples of one record lie together: a record index comes back only after
        // delayLength blocks, farther than any run reaches. So the run ends where the index
        // first changes, found by halving instead of sample by sample.
        auto recordAt = [&] (int offset) { return ring[i + offset < delayLength ? i + offset : i + offset - delayLength]; };
        int len = limit;
        if (recordAt (limit - 1) != curIndex)
        {
            int lo = 1, hi = limit - 1; // recordAt (lo - 1) is curIndex, recordAt (hi) is not
            while (lo < hi)
            {
                const int mid = (lo + hi) / 2;
                if (recordAt (mid) == curIndex)
                    lo = mid + 1;
                else
                    hi = mid;
            }
            len = lo;
        }
        run.len = len;
        run.offset = k;
        const RemoteSettings& cur = blockRecords[(size_t) curIndex];

        // Out of the delay lines and in, in pieces that do not wrap (so that they vectorise).
        // The read and write positions are `latency` apart, so a run's pieces never overlap.
        float maxDelayed = res.maxDelayed;
        for (int j = 0; j < len;)
        {
            const int piece = std::min ({ len - j, delayLength - i, delayLength - w });
            const float* const fromTrimL = delayTrimL.data() + i;
            const float* const fromTrimR = delayTrimR.data() + i;
            const float* const fromDryL = delayDryL.data() + i;
            const float* const fromDryR = delayDryR.data() + i;
            float* const toTrimL = delayTrimL.data() + w;
            float* const toTrimR = delayTrimR.data() + w;
            float* const toDryL = delayDryL.data() + w;
            float* const toDryR = delayDryR.data() + w;
            // Out and in within one loop: no library call per line and piece. Four at a time
            // by hand: with eight streams the compiler leaves the loop scalar.
            int q = 0;
#if defined(__SSE2__)
            for (; q + 4 <= piece; q += 4)
            {
                const int at = k + j + q;
                _mm_storeu_ps (run.ld + j + q, _mm_loadu_ps (fromTrimL + q));
                _mm_storeu_ps (run.rd + j + q, _mm_loadu_ps (fromTrimR + q));
                _mm_storeu_ps (run.ldry + j + q, _mm_loadu_ps (fromDryL + q));
                _mm_storeu_ps (run.rdry + j + q, _mm_loadu_ps (fromDryR + q));
                _mm_storeu_ps (toTrimL + q, _mm_loadu_ps (inTrimL + at));
                _mm_storeu_ps (toTrimR + q, _mm_loadu_ps (inTrimR + at));
                _mm_storeu_ps (toDryL + q, _mm_loadu_ps (inDryL + at));
                _mm_storeu_ps (toDryR + q, _mm_loadu_ps (inDryR + at));
            }
#endif
            for (; q < piece; ++q)
            {
                run.ld[j + q] = fromTrimL[q];
                run.rd[j + q] = fromTrimR[q];
                run.ldry[j + q] = fromDryL[q];
                run.rdry[j + q] = fromDryR[q];
                toTrimL[q] = inTrimL[k + j + q];
                toTrimR[q] = inTrimR[k + j + q];
                toDryL[q] = inDryL[k + j + q];
                toDryR[q] = inDryR[k + j + q];
            }
            std::fill (ring + w, ring + w + piece, recordIndex);
            j += piece;
            i += piece;
            w += piece;
            if (i == delayLength)
                i = 0;
            if (w == delayLength)
                w = 0;
        }
        maxDelayed = largestMagnitude (run.ld, len, maxDelayed);
        if (ctx.stereo)
            maxDelayed = largestMagnitude (run.rd, len, maxDelayed);
        res.maxDelayed = maxDelayed;

        // The engagement follows the audio leaving the delay: it fades in from the first
        // sample that carries a Sum's settings, and when they stop arriving the last ones stay
        // in force until it has faded out, so the level never steps whatever the latency.
        const bool fadingOut = ! cur.sumFound && r.engagedFade.getCurrentValue() > 0.0f;
        r.engagedFade.setTargetValue (ctx.engaged && cur.sumFound ? 1.0f : 0.0f);

        if (cur.sumFound)
            runLocalDetectors (run, cur, ctx, r, ratioDone, res);
        else if (fadingOut)
            runDetectors (run, ctx, res);
        else
        {
            std::fill (run.grL, run.grL + len, 0.0f);
            std::fill (run.grR, run.grR + len, 0.0f);
            std::fill (run.grK, run.grK + len, 0.0f);
        }

        renderRun (run, cur, cur.sumFound || fadingOut, ctx, r, outL, outR, res);
    }

    ramps = r;
    writeIndex = w;
    return res;
}
