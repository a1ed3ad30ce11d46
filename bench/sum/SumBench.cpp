// Per-frame cost of the Sum's processBlock with 14 Sends on its Bus, against one Send's
// per-frame cost with a Sum's decision to apply. Both run against a private bridge region.

#include "bridge/AudioBridge.h"
#include "prefs/ZQRUpdateCheck.h"
#include "send/ZQRSendProcessor.h"
#include "sum/ZQRSumProcessor.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kRing = audiobridge::kRingSize;

// Private region and no update traffic, set up before any benchmark touches the bridge.
struct BenchEnvironment
{
    // The process id keeps concurrent benchmark runs in separate regions; as a global, this runs
    // before main, so the name is set before any bridge operation maps the region.
    BenchEnvironment() : region ("/zqr-bench-sum-" + std::to_string (::getpid()))
    {
        audiobridge::setRegionNameForTesting (region.c_str());
        ::setenv ("HOME", "/tmp", 1);
        zqrupdate::setUpdateServerForTesting ("http://127.0.0.1:9");
    }
    // Runs after every benchmark, when the global is destroyed, so the region does not outlive the
    // process.
    ~BenchEnvironment() { ::shm_unlink (region.c_str()); }
    std::string region;
};
BenchEnvironment environment;

// Reports a position that the benchmark loops advance themselves, always playing at 120 bpm.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (true);
        info.setBpm (120.0);
        return info;
    }
    int64_t position = 0;
};

// One ring's worth of sine; at 100 Hz and 48 kHz, one period is 480 samples.
std::vector<float> toneRing (float amplitude, double hz)
{
    std::vector<float> ring ((size_t) kRing);
    for (int i = 0; i < kRing; ++i)
        ring[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / kRate);
    return ring;
}

// Positions cycle inside the 65,536 samples every slot already holds, so the timed loop does
// no bridge writing on behalf of the simulated partners.
int64_t nextPosition (int64_t position, int block, int64_t first)
{
    // With block 256 and first 512, position 65280 steps to 65536; then 65536 + 256 > 65536, so it
    // returns 512. The last block read therefore ends exactly at 65536, the writeEnd that
    // publishing the full ring at 0 leaves.
    position += block;
    return position + block > kRing ? first : position;
}

void BM_SumProcessBlock14Sends (benchmark::State& state)
{
    const int block = (int) state.range (0);
    FixedPlayHead head;
    auto sum = std::make_unique<ZQRSumProcessor>();
    sum->setPlayHead (&head);
    sum->prepareToPlay (kRate, block);

    // 14 Sends on Bus 0 with the full ring published.
    std::vector<int> sends;
    for (int i = 0; i < 14; ++i)
    {
        // A limit of 15 tries slots 0 to 14 only, so slot 15 is never taken; a full bridge ends
        // the loop early.
        const int slot = audiobridge::claimSlot (15);
        if (slot < 0)
            break;
        const auto left = toneRing (0.2f + 0.03f * (float) i, 100.0 + 37.0 * i);
        const auto right = toneRing (0.15f + 0.02f * (float) i, 150.0 + 29.0 * i);
        audiobridge::publish (slot, 0, left.data(), right.data(), kRing, kRate, 0);
        // Elements not listed start at zero; p[15] differs per Send through i.
        float p[16] = { 1.0f, 0.0f, 2.0f, 1.0f, 2.5f, 0.0f };
        p[15] = (float) (5.0 + (100 + i) * 0.999 / 65536.0);
        audiobridge::setSlotParams (slot, p, 16);
        sends.push_back (slot);
    }
    // After SkipWithError, the timed loop below runs no iterations.
    if (sends.size() != 14)
        state.SkipWithError ("no room for 14 Sends in the bridge");

    juce::AudioBuffer<float> blank (2, block);
    blank.clear();
    juce::MidiBuffer midi;
    const int64_t first = 2 * block;
    head.position = first;
    for (auto _ : state)
    {
        sum->processBlock (blank, midi);
        head.position = nextPosition (head.position, block, first);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
    // An inverted, iteration-invariant rate of block frames gives seconds per frame: 2.56 µs per
    // 256-frame iteration reads as 10 ns.
    state.counters["time_per_frame"] =
        benchmark::Counter ((double) block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    // Frees the slots so that the next benchmark finds room to claim its own.
    for (int slot : sends)
        audiobridge::releaseSlot (slot);
    sum->setPlayHead (nullptr);
}

void BM_SendProcessBlockWithSum (benchmark::State& state)
{
    const int block = (int) state.range (0);

    // A Sum as the Send sees it: Cohesion 100 %, a decision over the whole ring.
    const int sumSlot = audiobridge::claimSlot (15);
    // Taking abs gives values from 0 to 3, published identically to both rings.
    const auto decision = toneRing (3.0f, 7.0);
    std::vector<float> positive (decision.size());
    for (size_t i = 0; i < decision.size(); ++i)
        positive[i] = std::abs (decision[i]);
    audiobridge::publish (sumSlot, 0, positive.data(), positive.data(), kRing, kRate, 0);
    // Evaluates to 1,016,831, so p[15] is about 5.96876.
    const int code = 31 + 32 * 31 + 32768 * 31;
    float p[16] = { 2.0f, 0.0f, 2.0f, 1.0f, -18.0f, 4.0f, 6.0f, 10.0f, 200.0f, 0.0f, 0.0f, 0.0f, -20.0f, 0.0f, 0.0f };
    p[15] = (float) (5.0 + code * 0.999 / 1048576.0);
    audiobridge::setSlotParams (sumSlot, p, 16);

    FixedPlayHead head;
    auto send = std::make_unique<ZQRSendProcessor>();
    send->setPlayHead (&head);
    send->prepareToPlay (kRate, block);

    juce::AudioBuffer<float> audio (2, block);
    const auto tone = toneRing (0.5f, 220.0);
    juce::MidiBuffer midi;
    const int64_t first = 4 * block;
    head.position = first;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            audio.copyFrom (ch, 0, tone.data() + (head.position & (kRing - 1)) % (kRing - block), block);
        send->processBlock (audio, midi);
        head.position = nextPosition (head.position, block, first);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
    state.counters["time_per_frame"] =
        benchmark::Counter ((double) block, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);

    send->setPlayHead (nullptr);
    // The Send is destroyed before the slot it reads from is released.
    send.reset();
    audiobridge::releaseSlot (sumSlot);
}
} // namespace

// Each benchmark runs at 64- and 256-frame blocks.
BENCHMARK (BM_SumProcessBlock14Sends)->Arg (64)->Arg (256);
BENCHMARK (BM_SendProcessBlockWithSum)->Arg (64)->Arg (256);
