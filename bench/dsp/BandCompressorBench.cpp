// Cost of one ZQRBandCompressor::processStereoSample call on the paths an owner runs.
#include "dsp/ZQRBandCompressorSample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>
#include <xmmintrin.h>

namespace
{
constexpr int kSignalLength = 4096; // power of two: the index wraps with a mask

// A two-tone signal around -12 dBFS, so a -18 dB threshold keeps the compressor working.
std::vector<float> makeSignal (float phaseOffset)
{
    std::vector<float> s (kSignalLength);
    for (int i = 0; i < kSignalLength; ++i)
        s[(size_t) i] = 0.25f * (float) std::sin (0.031 * i + phaseOffset) + 0.1f * (float) std::sin (0.0047 * i);
    return s;
}

void runCompressor (benchmark::State& state, const ZQRBandCompressor::Params& params)
{
    // Audio threads run with denormals flushed to zero.
    _mm_setcsr (_mm_getcsr() | 0x8040);

    ZQRBandCompressor comp;
    comp.setParams (params);
    comp.prepare (48000.0);
    const auto left = makeSignal (0.0f);
    const auto right = makeSignal (1.3f);

    unsigned i = 0;
    for (auto _ : state)
    {
        const unsigned idx = i++ & (kSignalLength - 1);
        benchmark::DoNotOptimize (comp.processStereoSample (left[idx], right[idx]));
    }
    state.SetItemsProcessed ((int64_t) state.iterations());
}

void BM_PeakDefault (benchmark::State& state)
{
    runCompressor (state, {});
}

void BM_Rms (benchmark::State& state)
{
    ZQRBandCompressor::Params p;
    p.detector = 1;
    runCompressor (state, p);
}

void BM_AdaptiveAboveKnee (benchmark::State& state)
{
    // Threshold far below the signal: every sample lies above the knee end on the rising-ratio part.
    ZQRBandCompressor::Params p;
    p.adaptive = true;
    p.thresholdDb = -60.0f;
    p.ratio = 2.0f;
    runCompressor (state, p);
}

void BM_BothFilters (benchmark::State& state)
{
    ZQRBandCompressor::Params p;
    p.hpfHz = 120.0f;
    p.lpfHz = 8000.0f;
    runCompressor (state, p);
}

void BM_EverythingOn (benchmark::State& state)
{
    ZQRBandCompressor::Params p;
    p.detector = 1;
    p.adaptive = true;
    p.thresholdDb = -60.0f;
    p.autoRelease = true;
    p.collapse = 0.5f;
    p.hpfHz = 120.0f;
    p.lpfHz = 8000.0f;
    runCompressor (state, p);
}
// The three detectors of a stereo owner (left, right, linked) side by side, as the Send runs
// them: the time is per sample of one instance, comparable with the single-instance figures.
void runTrio (benchmark::State& state, const ZQRBandCompressor::Params& params)
{
    _mm_setcsr (_mm_getcsr() | 0x8040);

    ZQRBandCompressor left, right, linked;
    for (auto* c : { &left, &right, &linked })
    {
        c->setParams (params);
        c->prepare (48000.0);
    }
    const auto l = makeSignal (0.0f);
    const auto r = makeSignal (1.3f);
    constexpr int kRun = 64;
    float gl[kRun], gr[kRun], gk[kRun];

    unsigned start = 0;
    for (auto _ : state)
    {
        ZQRBandCompressor::TrioRun run;
        run.left = l.data() + start;
        run.right = r.data() + start;
        run.numSamples = kRun;
        run.reductionLeft = gl;
        run.reductionRight = gr;
        run.reductionLinked = gk;
        if (! ZQRBandCompressor::processTrio (left, right, linked, run))
            state.SkipWithError ("these settings do not run side by side");
        benchmark::DoNotOptimize (gk[kRun - 1]);
        start = (start + kRun) & (kSignalLength - 1);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * kRun * 3);
    state.counters["ns_per_instance_sample"] = benchmark::Counter ((double) state.iterations() * kRun * 3,
                                                                   benchmark::Counter::kIsRate
                                                                       | benchmark::Counter::kInvert);
}

void BM_TrioPeakDefault (benchmark::State& state) { runTrio (state, {}); }

void BM_TrioRmsBothFilters (benchmark::State& state)
{
    ZQRBandCompressor::Params p;
    p.detector = 1;
    p.hpfHz = 120.0f;
    p.lpfHz = 8000.0f;
    runTrio (state, p);
}
} // namespace

BENCHMARK (BM_PeakDefault);
BENCHMARK (BM_Rms);
BENCHMARK (BM_AdaptiveAboveKnee);
BENCHMARK (BM_BothFilters);
BENCHMARK (BM_EverythingOn);
BENCHMARK (BM_TrioPeakDefault);
BENCHMARK (BM_TrioRmsBothFilters);
