/*
 * Turns raw parameter values into one block's settings and then into the records other code runs
 * on. lookUp fetches the tree's atomic pointers once; readSumSettings loads each one, falls back
 * to a default for a null or non-finite value, turns percentages into fractions and clamps the
 * choices. syncedReleaseMs may swap the release time for a tempo-locked one, which
 * makeCompressorParams puts in the compressor record. makeSumSlotParams then reads that record, so
 * the Sum's 16-float slot publishes the times the compressors use, and makeGlobalSlotParams fills
 * the global slot.
 */
#include "sum/SumSettings.h"

#include "bridge/SlotConventions.h"
#include "sum/SumParameters.h"

#include <cmath>

namespace zqrsum
{

void SumParameterPointers::lookUp (juce::AudioProcessorValueTreeState& state)
{
    using namespace sumparams;
    threshold = state.getRawParameterValue (kThreshold);
    ratio = state.getRawParameterValue (kRatio);
    knee = state.getRawParameterValue (kKnee);
    attack = state.getRawParameterValue (kAttack);
    release = state.getRawParameterValue (kRelease);
    autoRelease = state.getRawParameterValue (kAutoRelease);
    collapse = state.getRawParameterValue (kCollapse);
    makeup = state.getRawParameterValue (kMakeup);
    detector = state.getRawParameterValue (kDetector);
    dist = state.getRawParameterValue (kDist);
    releaseSync = state.getRawParameterValue (kReleaseSync);
    mix = state.getRawParameterValue (kMix);
    bus = state.getRawParameterValue (kBus);
    bypass = state.getRawParameterValue (kBypass);
    nullTest = state.getRawParameterValue (kNull);
    unison = state.getRawParameterValue (kUnison);
    stereoLink = state.getRawParameterValue (kStereoLink);
    globalDetHpf = state.getRawParameterValue (kGlobalDetHpf);
    globalDetLpf = state.getRawParameterValue (kGlobalDetLpf);
    lag = state.getRawParameterValue (kLag);
}

namespace
{
// A null pointer or a NaN or infinity yields the fallback, so every setting stays finite.
float raw (const std::atomic<float>* value, float fallback) noexcept
{
    if (value == nullptr)
        return fallback;
    const float v = value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

int roundHalfUp (float v) noexcept { return (int) (v + 0.5f); }
} // namespace

SumBlockSettings readSumSettings (const SumParameterPointers& p) noexcept
{
    SumBlockSettings s;
    s.thresholdDb = raw (p.threshold, -18.0f);
    s.ratio = raw (p.ratio, 4.0f);
    s.kneeDb = raw (p.knee, 6.0f);
    s.attackMs = raw (p.attack, 10.0f);
    s.releaseMs = raw (p.release, 200.0f);
    // Switches count as on above 0.5.
    s.autoRelease = raw (p.autoRelease, 0.0f) > 0.5f;
    s.collapse = raw (p.collapse, 0.0f) * 0.01f;
    s.makeupDb = raw (p.makeup, 0.0f);
    // Truncated, not rounded: 0.9 gives peak (0).
    s.detector = juce::jlimit (0, 1, (int) raw (p.detector, 0.0f));
    // The unclamped law is kept; makeCompressorParams enables adaptive mode only when it is
    // exactly 1.
    s.distRounded = roundHalfUp (raw (p.dist, 0.0f));
    s.dist = juce::jlimit (0, 3, s.distRounded);
    s.releaseSync = juce::jlimit (0, 6, roundHalfUp (raw (p.releaseSync, 0.0f)));
    // Percent to fraction: the default 100 gives 1.0, and 150 would clamp to 1.0.
    s.mix = juce::jlimit (0.0f, 1.0f, raw (p.mix, 100.0f) * 0.01f);
    s.bus = slotconv::busFromFloat (raw (p.bus, 0.0f));
    s.bypass = raw (p.bypass, 0.0f) > 0.5f;
    s.nullTest = raw (p.nullTest, 0.0f) > 0.5f;
    s.cohesion = juce::jlimit (0.0f, 1.0f, raw (p.unison, 0.0f) * 0.01f);
    s.stereoLink = juce::jlimit (0.0f, 1.0f, raw (p.stereoLink, 100.0f) * 0.01f);
    // Filter corners are passed on unclamped.
    s.hpfHz = raw (p.globalDetHpf, 20.0f);
    s.lpfHz = raw (p.globalDetLpf, 20000.0f);
    s.lag = juce::jlimit (0.0f, 1.0f, raw (p.lag, 0.0f) * 0.01f);
    return s;
}

// At 120 bpm, division 4 (1/8) gives 60000 / 120 × 0.5 = 250 ms.
float syncedReleaseMs (int division, std::optional<double> bpm, float releaseMs) noexcept
{
    // Fractions of a quarter-note beat: 1/32, 1/16, 1/8T, 1/8, 1/4T, 1/4.
    static constexpr double kBeatFractions[] = { 0.125, 0.25, 1.0 / 3.0, 0.5, 2.0 / 3.0, 1.0 };

    // Division 0 means off; it, out-of-range divisions, and a missing, non-finite or ≤ 1 tempo all
    // keep the free release time.
    if (division < 1 || division > 6 || ! bpm.has_value() || ! std::isfinite (*bpm) || *bpm <= 1.0)
        return releaseMs;
    return (float) (60000.0 / *bpm * kBeatFractions[division - 1]);
}

ZQRBandCompressor::Params makeCompressorParams (const SumBlockSettings& s, float releaseMs) noexcept
{
    ZQRBandCompressor::Params record;
    record.thresholdDb = s.thresholdDb;
    record.ratio = s.ratio;
    record.kneeDb = s.kneeDb;
    record.attackMs = s.attackMs;
    record.releaseMs = releaseMs;
    record.autoRelease = s.autoRelease;
    record.collapse = s.collapse;
    record.adaptive = s.distRounded == 1;
    record.detector = (uint32_t) s.detector;
    record.hpfHz = s.hpfHz;
    record.lpfHz = s.lpfHz;
    return record;
}

void makeSumSlotParams (const SumBlockSettings& s,
                        const ZQRBandCompressor::Params& record,
                        int activeSends,
                        float busLevelDb,
                        float linkTarget,
                        float* P) noexcept
{
    P[0] = 2.0f;
    P[1] = (float) s.bus;
    P[slotconv::kSumActiveSendsIndex] = (float) activeSends;
    // Bypass publishes a transparent decision with mix 0, so a Null Test cannot empty the tracks.
    P[3] = s.bypass ? 0.0f : s.mix + (s.nullTest ? 2.0f : 0.0f);
    // Positions 4 to 9 and 11 come from the record, so the slot carries the release time the
    // compressors ran with, tempo-synced or not.
    P[4] = record.thresholdDb;
    P[5] = record.ratio;
    P[6] = record.kneeDb;
    P[7] = record.attackMs;
    P[8] = record.releaseMs;
    P[9] = record.autoRelease ? 1.0f : 0.0f;
    P[10] = s.makeupDb;
    P[11] = record.collapse;
    P[slotconv::kSumBusLevelIndex] = busLevelDb;
    P[13] = (float) record.detector;
    P[14] = (float) s.dist;
    // Cohesion, the link target and both detector filter corners share this one float.
    P[15] = slotconv::encodeSumCode (slotconv::packSumCode (s.cohesion, linkTarget, s.hpfHz, s.lpfHz));
}

void makeGlobalSlotParams (float lag, float* G) noexcept
{
    // All 16 are cleared so only G[1] carries a value.
    for (int i = 0; i < 16; ++i)
        G[i] = 0.0f;
    G[1] = std::isfinite (lag) ? juce::jlimit (0.0f, 1.0f, lag) : 0.0f;
}
} // namespace zqrsum
