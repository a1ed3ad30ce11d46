// Cost of one ZQRBandCompressor::processStereoSample call on the paths an owner runs.
#include "dsp/ZQRBandCompressor.h"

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
} // namespace

BENCHMARK (BM_PeakDefault);
BENCHMARK (BM_Rms);
BENCHMARK (BM_AdaptiveAboveKnee);
BENCHMARK (BM_BothFilters);
BENCHMARK (BM_EverythingOn);
