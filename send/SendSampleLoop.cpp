// Per-sample half of the Send's processing: delay, local compressors with the Sum's
// settings, the joined decision, their blend, lag, makeup, mix, null test and fades.
// Audio thread only; no bridge access, no allocation.
#include "send/SendBlockContext.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMaxReductionDb = 120.0f;
constexpr float kLn10Over20 = 0.11512925464970228f;

float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

// A reduction in dB as it may be combined: 0 for negative or non-finite, at most 120.
float limitReduction (float v) noexcept
{
    if (! (v > 0.0f))
        return 0.0f;
    return v > kMaxReductionDb ? kMaxReductionDb : v;
}

float dbToGain (float db) noexcept { return db > -100.0f ? std::exp (db * kLn10Over20) : 0.0f; }
} // namespace

void ZQRSendProcessor::applyRecordToCompressors (const RemoteSettings& cur, float hpfHz, float lpfHz)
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

    makeupSmoother.setTargetValue (cur.makeupDb);
    mixSmoother.setTargetValue (cur.mix);
    cohesionSmoother.setTargetValue (cur.cohesion);
    nullFadeSmoother.setTargetValue (cur.nullTest ? 1.0f : 0.0f);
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

    const float* inDryL = dryScratch.getReadPointer (0);
    const float* inDryR = dryScratch.getReadPointer (1);
    const float* inTrimL = trimScratch.getReadPointer (0);
    const float* inTrimR = trimScratch.getReadPointer (1);
    const float* decA = decisionScratch.getReadPointer (0);
    const float* decB = decisionScratch.getReadPointer (1);
    float* outL = buffer.getWritePointer (0);
    float* outR = ctx.stereo ? buffer.getWritePointer (1) : nullptr;

    float* const trimLineL = delayTrimL.data();
    float* const trimLineR = delayTrimR.data();
    float* const dryLineL = delayDryL.data();
    float* const dryLineR = delayDryR.data();
    int32_t* const ring = settingsRing.data();
    float* const lagL = lagRingL.data();
    float* const lagR = lagRingR.data();

    const bool stereo = ctx.stereo;
    const float lagSamplesPerUnit = 200.0f * 0.001f * ctx.rate;
    const int maxLag = lagLength - 1;
    bool ratioDone = false;
    int w = writeIndex;
    int g = lagWriteIndex;

    engagedFade.setTargetValue (ctx.engaged ? 1.0f : 0.0f);

    for (int k = 0; k < ctx.n; ++k)
    {
        int i = w - latency;
        if (i < 0)
            i += delayLength;

        const float lagAmount = lagSmoother.getNextValue();
        const int d = (int) std::nearbyint (lagAmount * lagSamplesPerUnit);
        int gr = g - std::min (d, maxLag);
        if (gr < 0)
            gr += lagLength;

        const RemoteSettings& cur = blockRecords[(size_t) ring[i]];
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

        float grL = 0.0f, grR = 0.0f, grK = 0.0f;
        if (cur.sumFound)
        {
            if (cur.serial != appliedSerial || ctx.hpfHz != appliedHpf || ctx.lpfHz != appliedLpf)
            {
                applyRecordToCompressors (cur, ctx.hpfHz, ctx.lpfHz);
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

        const float makeupDb = makeupSmoother.getNextValue();
        const float mix = mixSmoother.getNextValue();
        const float nullFade = nullFadeSmoother.getNextValue();
        const float engagement = engagedFade.getNextValue();
        const float activity = bypassSmoother.getNextValue();

        // Joined decision for this sample.
        const bool packedLayout = cur.packed && cur.sumFound;
        float decL, decR, weight;
        if (ctx.decisionOk)
        {
            if (packedLayout)
            {
                decL = std::clamp (finiteOrZero (decA[k]), 0.0f, kMaxReductionDb);
                decR = finiteOrZero (decB[k]);
                weight = cohesionSmoother.getNextValue();
            }
            else
            {
                // Earlier layout: the first channel carries the weight, the second one reduction.
                weight = std::clamp (finiteOrZero (decA[k]), 0.0f, 1.0f);
                decL = decR = finiteOrZero (decB[k]);
            }
            heldDecisionL = decL;
            heldDecisionR = decR;
            heldWeight = weight;
            decisionFade.setTargetValue (cur.sumFound ? 1.0f : 0.0f);
        }
        else
        {
            decL = heldDecisionL;
            decR = heldDecisionR;
            weight = packedLayout ? cohesionSmoother.getNextValue() : heldWeight;
            decisionFade.setTargetValue (0.0f);
        }
        float coh = decisionFade.getNextValue() * weight;
        coh = std::isfinite (coh) ? std::clamp (coh, 0.0f, 1.0f) : 0.0f;

        const float dryWet = dryWetSmoother.getNextValue();
        const float sendShare = sendToSumSmoother.getNextValue();
        const float link = std::clamp (linkSmoother.getNextValue(), 0.0f, 1.0f);

        const float localL = limitReduction ((grL + (grK - grL) * link) * dryWet);
        const float joinedL = limitReduction (sendShare * decL);
        const float appliedL = localL + (joinedL - localL) * coh;
        lagL[g] = appliedL;
        res.maxGrL = std::max (res.maxGrL, appliedL);

        auto render = [&] (float v, float vdry, float reduction)
        {
            float y = v;
            if (cur.sumFound)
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
            const float appliedR = localR + (joinedR - localR) * coh;
            lagR[g] = appliedR;
            res.maxGrR = std::max (res.maxGrR, appliedR);
            outR[k] = render (rd, rdry, lagR[gr]);
        }

        if (++w == delayLength)
            w = 0;
        if (++g == lagLength)
            g = 0;
    }

    writeIndex = w;
    lagWriteIndex = g;
    return res;
}
