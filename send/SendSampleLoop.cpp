// Per-sample half of the Send's processing: delay, local compressors with the Sum's
// settings, the joined decision, their blend, lag, makeup, mix, null test and fades.
// Audio thread only; no bridge access, no allocation.
#include "send/SendBlockContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kMaxReductionDb = 120.0f;
constexpr float kLog2of10Over20 = 0.16609640474436813f;

float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// A reduction in dB as it may be combined: 0 for negative or non-finite, at most 120.
float limitReduction (float v) noexcept
{
    if (! (v > 0.0f))
        return 0.0f;
    return v > kMaxReductionDb ? kMaxReductionDb : v;
}

// 10^(db/20) for -100 < db <= 24 (the only range the Send asks for), relative error below
// 1e-6 (-120 dB), without a library call: it runs twice per stereo frame.
float dbToGain (float db) noexcept
{
    if (! (db > -100.0f))
        return 0.0f;
    const float x = std::min (db, 60.0f) * kLog2of10Over20;
    const float shifted = x + 0.5f;
    int whole = (int) shifted;
    if ((float) whole > shifted)
        --whole; // floor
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
    return fraction * scale;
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
    const float* const decA = decisionScratch.getReadPointer (0);
    const float* const decB = decisionScratch.getReadPointer (1);
    float* const outL = buffer.getWritePointer (0);
    float* const outR = ctx.stereo ? buffer.getWritePointer (1) : nullptr;

    float* const trimLineL = delayTrimL.data();
    float* const trimLineR = delayTrimR.data();
    float* const dryLineL = delayDryL.data();
    float* const dryLineR = delayDryR.data();
    int32_t* const ring = settingsRing.data();
    const RemoteSettings* const records = blockRecords.data();
    float* const lagL = lagRingL.data();
    float* const lagR = lagRingR.data();

    // Locals rather than members: the compiler keeps them in registers across the
    // compressor calls and the stores into the rings.
    Ramps r = ramps;
    float heldL = heldDecisionL, heldR = heldDecisionR, heldW = heldWeight;
    const bool stereo = ctx.stereo;
    const bool decisionOk = ctx.decisionOk;
    const int lat = latency, delayLen = delayLength, lagLen = lagLength;
    const float lagSamplesPerUnit = 200.0f * 0.001f * ctx.rate;
    const int maxLag = lagLen - 1;
    float lastLagAmount = -1.0f;
    int lagOffset = 0;
    bool ratioDone = false;
    int w = writeIndex;
    int g = lagWriteIndex;

    r.engagedFade.setTargetValue (ctx.engaged ? 1.0f : 0.0f);

    for (int k = 0; k < ctx.n; ++k)
    {
        int i = w - lat;
        if (i < 0)
            i += delayLen;

        const float lagAmount = r.lag.getNextValue();
        if (lagAmount != lastLagAmount)
        {
            lastLagAmount = lagAmount;
            lagOffset = std::min ((int) std::nearbyint (lagAmount * lagSamplesPerUnit), maxLag);
        }
        int gr = g - lagOffset;
        if (gr < 0)
            gr += lagLen;

        const RemoteSettings& cur = records[ring[i]];
        ring[w] = recordIndex;

        const float ld = trimLineL[i];
        const float rd = trimLineR[i];
        const float ldry = dryLineL[i];
        const float rdry = dryLineR[i];
        trimLineL[w] = inTrimL[k];
        trimLineR[w] = inTrimR[k];
        dryLineL[w] = inDryL[k];
        dryLineR[w] = inDryR[k];
        res.maxDelayed = std::max (res.maxDelayed, std::abs (ld));
        if (stereo)
            res.maxDelayed = std::max (res.maxDelayed, std::abs (rd));

        const bool sumFound = cur.sumFound;
        float grL = 0.0f, grR = 0.0f, grK = 0.0f;
        if (sumFound)
        {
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

            grL = compLeft.processStereoSample (ld, ld);
            float ratio = compLeft.effectiveRatio;
            float level = compLeft.levelDb;
            if (stereo)
            {
                grR = compRight.processStereoSample (rd, rd);
                grK = compLinked.processStereoSample (ld, rd);
                ratio = std::max (ratio, compRight.effectiveRatio);
                level = std::max (level, compRight.levelDb);
            }
            else
            {
                grR = grL;
                grK = compLinked.processStereoSample (ld, ld);
            }
            res.maxRatio = std::max ({ res.maxRatio, ratio, compLinked.effectiveRatio });
            res.maxLevelDb = std::max ({ res.maxLevelDb, level, compLinked.levelDb });

            if (compLeft.attacking)
            {
                res.attacking = true;
                res.releasing = false;
            }
            else if (compLeft.releasing)
            {
                res.releasing = true;
                res.attacking = false;
            }
            res.lastThresholdDb = cur.compressor.thresholdDb;
        }

        const float makeupDb = r.makeup.getNextValue();
        const float mix = r.mix.getNextValue();
        const float nullFade = r.nullFade.getNextValue();
        const float engagement = r.engagedFade.getNextValue();
        const float activity = r.bypass.getNextValue();

        // Joined decision for this sample.
        const bool packedLayout = cur.packed && sumFound;
        float decL, decR, weight;
        if (decisionOk)
        {
            if (packedLayout)
            {
                decL = std::clamp (finiteOrZero (decA[k]), 0.0f, kMaxReductionDb);
                decR = finiteOrZero (decB[k]);
                weight = r.cohesion.getNextValue();
            }
            else
            {
                // Earlier layout: the first channel carries the weight, the second one reduction.
                weight = std::clamp (finiteOrZero (decA[k]), 0.0f, 1.0f);
                decL = decR = finiteOrZero (decB[k]);
            }
            heldL = decL;
            heldR = decR;
            heldW = weight;
            r.decisionFade.setTargetValue (sumFound ? 1.0f : 0.0f);
        }
        else
        {
            decL = heldL;
            decR = heldR;
            weight = packedLayout ? r.cohesion.getNextValue() : heldW;
            r.decisionFade.setTargetValue (0.0f);
        }
        float coh = r.decisionFade.getNextValue() * weight;
        coh = std::isfinite (coh) ? std::clamp (coh, 0.0f, 1.0f) : 0.0f;

        const float dryWet = r.dryWet.getNextValue();
        const float sendShare = r.sendToSum.getNextValue();
        const float link = std::clamp (r.link.getNextValue(), 0.0f, 1.0f);

        const float localL = limitReduction ((grL + (grK - grL) * link) * dryWet);
        const float joinedL = limitReduction (sendShare * decL);
        lagL[g] = localL + (joinedL - localL) * coh;
        res.maxGrL = std::max (res.maxGrL, lagL[g]);

        auto render = [&] (float v, float vdry, float reduction)
        {
            float y = v;
            if (sumFound)
            {
                const float gain = dbToGain (makeupDb - reduction);
                y = (1.0f - mix) * v + mix * gain * v;
                y -= nullFade * v;
            }
            const float wet = v + (y - v) * engagement;
            const float out = vdry + (wet - vdry) * activity;
            return std::isfinite (out) ? out : 0.0f;
        };

        outL[k] = render (ld, ldry, lagL[gr]);

        if (stereo)
        {
            const float localR = limitReduction ((grR + (grK - grR) * link) * dryWet);
            const float joinedR = limitReduction (sendShare * decR);
            lagR[g] = localR + (joinedR - localR) * coh;
            res.maxGrR = std::max (res.maxGrR, lagR[g]);
            outR[k] = render (rd, rdry, lagR[gr]);
        }

        if (++w == delayLen)
            w = 0;
        if (++g == lagLen)
            g = 0;
    }

    ramps = r;
    heldDecisionL = heldL;
    heldDecisionR = heldR;
    heldWeight = heldW;
    writeIndex = w;
    lagWriteIndex = g;
    return res;
}
