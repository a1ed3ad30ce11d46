// Cost of the Send's processBlock per stereo frame at 48 kHz, with a Sum on the Bus whose
// decision is read every block and the joined, local, lag and distribution paths all in use.
#include "send/ZQRSendProcessor.h"
#include "tests/support/SimulatedSum.h"
#include "tests/support/TestPlayHead.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <string>

namespace
{
// A private bridge region for this run, removed at exit.
struct PrivateRegion
{
    PrivateRegion() : name ("/zqr-bench-send-" + std::to_string (::getpid()))
    {
        audiobridge::setRegionNameForTesting (name.c_str());
    }
    ~PrivateRegion() { ::shm_unlink (name.c_str()); }
    std::string name;
} privateRegion;

void setParam (ZQRSendProcessor& proc, const char* id, float value)
{
    auto* p = proc.getParameterTree().getParameter (id);
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

void runSend (benchmark::State& state, bool everything)
{
    const int block = (int) state.range (0);
    const double rate = 48000.0;

    ZQRSendProcessor proc;
    zqrtest::TestPlayHead head;
    proc.setPlayHead (&head);
    setParam (proc, "stereolink", 60.0f);
    if (everything)
    {
        setParam (proc, "advanced", 1.0f);
        setParam (proc, "drywet", 80.0f);
        setParam (proc, "dethpf", 80.0f);
        setParam (proc, "detlpf", 12000.0f);
    }
    proc.prepareToPlay (rate, block);

    zqrtest::SimulatedGlobalSlot global (0.3f);
    zqrtest::SumSettings s;
    s.thresholdDb = -30.0f;
    s.cohesion = 0.5f;
    s.mode = 3; // peer
    s.busLevelDb = -24.0f;
    s.activeSends = 1;
    if (everything)
    {
        s.autoRelease = true;
        s.collapse = 0.5f;
        s.makeupDb = 2.0f;
        s.mix = 0.8f;
    }
    zqrtest::SimulatedSum sum (9, s);
    // A decision for the whole ring: every wanted window below is readable.
    sum.publishDecision (0, audiobridge::kRingSize, [] (int64_t p) { return 3.0f + (float) (p % 97) * 0.05f; },
                         [] (int64_t p) { return 2.0f + (float) (p % 89) * 0.05f; });

    juce::AudioBuffer<float> source (2, block * 64), buffer (2, block);
    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < source.getNumSamples(); ++k)
            source.setSample (ch, k, 0.5f * std::sin (0.031f * (float) k + (float) ch) * (0.6f + 0.4f * std::sin (0.0007f * (float) k)));

    juce::MidiBuffer midi;
    const int64_t first = 8192, last = audiobridge::kRingSize - 4 * block;
    int64_t pos = first;
    int chunk = 0;
    auto step = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, source, ch, chunk * block, block);
        head.set (pos, true);
        proc.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0)[block - 1]);
        pos += block;
        if (pos > last)
            pos = first;
        chunk = (chunk + 1) % 64;
    };
    // The first blocks of a pass precede the decisions it reads: measure from the steady state.
    for (int b = 0; b < 8 + 4 * 256 / block; ++b)
        step();
    int64_t reads = 0;
    for (auto _ : state)
    {
        step();
        reads += proc.decisionRead.load (std::memory_order_relaxed) ? 1 : 0;
    }

    // The position wraps back now and then (a locate): the first blocks after it hold the
    // decision instead of reading one, so most blocks, not all, must have read it.
    if (reads * 10 < (int64_t) state.iterations() * 9)
        state.SkipWithError ("the Sum's decision was not read");
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
    state.counters["ns_per_frame"] =
        benchmark::Counter ((double) state.iterations() * block, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_SendProcessBlock (benchmark::State& state) { runSend (state, false); }
void BM_SendProcessBlockEverything (benchmark::State& state) { runSend (state, true); }
} // namespace

BENCHMARK (BM_SendProcessBlock)->Arg (32)->Arg (64)->Arg (256);
BENCHMARK (BM_SendProcessBlockEverything)->Arg (64)->Arg (256);
