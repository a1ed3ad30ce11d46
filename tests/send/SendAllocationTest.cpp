// processBlock must not allocate once prepared. Every global allocation in this executable
// is counted while the counter is armed.
#include "SendHarness.h"
#include "support/BridgeTestRegion.h"
#include "support/ThreadFaults.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>


namespace
{
std::atomic<bool> armed { false };
std::atomic<long> allocations { 0 };

void* countedAllocation (std::size_t size)
{
    if (armed.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (armed.load (std::memory_order_relaxed))
        allocations.fetch_add (1, std::memory_order_relaxed);
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

// Sanitizers map shadow memory as the program first touches its own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZQR_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZQR_SHADOW_MEMORY 1
#endif
#endif
#ifndef ZQR_SHADOW_MEMORY
#define ZQR_SHADOW_MEMORY 0
#endif

static auto* const bridgeRegion = ::testing::AddGlobalTestEnvironment (new zqrtest::BridgeTestRegion ("sendalloc"));

namespace
{
using namespace zqrtest;

// Runs consecutive blocks; `measure` wraps processBlock alone, so that the Sum's publishing
// before each block is not counted.
template <typename Measure>
void runMeasured (SendHarness& h, int blocks, const SendHarness::Input& input, Measure&& measure)
{
    for (int b = 0; b < blocks; ++b)
    {
        h.head.set (h.next, h.playing);
        if (h.beforeBlock)
            h.beforeBlock (h.next, h.blockSize);
        for (int ch = 0; ch < h.numChannels; ++ch)
            for (int k = 0; k < h.blockSize; ++k)
                h.buffer.setSample (ch, k, input (h.next + k, ch));
        measure ([&h] { h.proc.processBlock (h.buffer, h.midi); });
        h.next += h.blockSize;
    }
}

// Counts allocations made by processBlock alone.
long allocationsWhileProcessing (SendHarness& h, int blocks, const SendHarness::Input& input)
{
    allocations = 0;
    runMeasured (h, blocks, input, [] (auto process)
    {
        armed = true;
        process();
        armed = false;
    });
    return allocations.load();
}

struct AllocationCase
{
    int mode;
    int channels;
    bool bypassed;
};

std::ostream& operator<< (std::ostream& os, const AllocationCase& c) { return os << "mode " << c.mode << " channels " << c.channels << (c.bypassed ? " bypassed" : ""); }

class SendAllocation : public ::testing::TestWithParam<AllocationCase> {};

TEST_P (SendAllocation, SteadyStateProcessingNeverAllocates)
{
    const auto& c = GetParam();
    SendHarness h (256, 48000.0, c.channels);
    h.buffer.setSize (c.channels, 256);
    h.setParam ("advanced", 1.0f);
    h.setParam ("drywet", 70.0f);
    h.setParam ("dethpf", 120.0f);
    h.setParam ("bypass", c.bypassed ? 1.0f : 0.0f);

    SimulatedGlobalSlot global (0.3f);
    SumSettings s;
    s.thresholdDb = -30.0f;
    s.cohesion = 0.5f;
    s.mode = c.mode;
    s.activeSends = 1;
    s.busLevelDb = -20.0f;
    s.autoRelease = true;
    s.collapse = 0.5f;
    SimulatedSum sum (9, s);
    // Pre-size the Sum's own scratch so that its publishing needs nothing new either.
    sum.publishConstant (0, 256, 0.0f, 0.0f);
    h.followWith (sum, [] (int64_t p) { return (float) (p % 50) * 0.2f; }, [] (int64_t) { return 4.0f; });

    auto input = [] (int64_t q, int ch) { return 0.6f * std::sin (0.013f * (float) q + (float) ch); };
    allocationsWhileProcessing (h, 8, input); // warm-up

    EXPECT_EQ (allocationsWhileProcessing (h, 200, input), 0);
    EXPECT_TRUE (h.proc.decisionRead.load());

    // A transport jump, a stop and a missing position are steady states too.
    h.next = 5000;
    EXPECT_EQ (allocationsWhileProcessing (h, 4, input), 0);
    h.playing = false;
    EXPECT_EQ (allocationsWhileProcessing (h, 4, input), 0);
}

INSTANTIATE_TEST_SUITE_P (Modes, SendAllocation,
                          ::testing::Values (AllocationCase { 0, 2, false }, AllocationCase { 1, 2, false },
                                             AllocationCase { 2, 2, false }, AllocationCase { 3, 2, false },
                                             AllocationCase { 3, 1, false }, AllocationCase { 0, 2, true }));

// The bridge's rings are shared memory: a page first touched by the audio thread costs it a
// page fault, a trip into the kernel that allocates. A whole ring's length of blocks touches
// every page of this Send's rings.
TEST (SendPageFaults, AWholeRingOfBlocksCostsTheAudioThreadNoPageFault)
{
#if ZQR_SHADOW_MEMORY
    GTEST_SKIP() << "a sanitizer's shadow memory takes page faults of its own";
#endif
    SendHarness h (256);
    h.buffer.setSize (2, 256);
    SumSettings s;
    s.thresholdDb = -30.0f;
    SimulatedSum sum (9, s);
    sum.publishConstant (0, 256, 0.0f, 0.0f);
    h.followWith (sum, [] (int64_t) { return 3.0f; }, [] (int64_t) { return 3.0f; });
    auto input = [] (int64_t q, int ch) { return 0.6f * std::sin (0.013f * (float) q + (float) ch); };
    allocationsWhileProcessing (h, 8, input); // warm-up: the stack and the Send's own buffers

    long faults = 0;
    runMeasured (h, audiobridge::kRingSize / 256 + 8, input, [&] (auto process)
    {
        const long before = faultsOfThisThread();
        process();
        faults += faultsOfThisThread() - before;
    });
    EXPECT_EQ (faults, 0);
    EXPECT_TRUE (h.proc.decisionRead.load());
}

TEST (SendAllocationSeam, TheCounterSeesAllocations)
{
    armed = true;
    allocations = 0;
    auto* p = new int (3);
    armed = false;
    delete p;
    EXPECT_EQ (allocations.load(), 1);
}
} // namespace
