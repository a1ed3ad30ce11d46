/*
 * Tests the audio bridge's shared-memory slots, checking both the public calls and the raw slot
 * contents. The suite covers the region's size and permissions, claiming and releasing slots,
 * publishing into a ring that wraps, the window that a read may use, how bad arguments are
 * refused, and races for slots among threads and among forked processes. The fixture frees every
 * slot before and after each test, so tests depend only on what they claim themselves. main
 * registers a BridgeTestRegion as a global environment, and the first test opens it by name to
 * inspect it.
 */
#include "support/BridgeTestRegion.h"

#include "bridge/OwnerLiveness.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace ab = audiobridge;

namespace
{
// Set in main before RUN_ALL_TESTS. gtest owns it after AddGlobalTestEnvironment, so it is never
// deleted here.
zqrtest::BridgeTestRegion* region = nullptr;

// Every test starts with all slots free; rings and write positions keep whatever they held,
// as they would after real owners released them.
class AudioBridge : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs against a missing bridge.
        ASSERT_NE (ab::Bridge::get(), nullptr);
        releaseAll();
    }
    void TearDown() override { releaseAll(); }

    static void releaseAll()
    {
        // Also frees slot 15, which claimSlot never hands out but claimSlotAt can take.
        for (int i = 0; i < ab::kNumSlots; ++i)
            ab::releaseSlot (i);
    }

    // Gives direct access to the shared slot and bypasses the API. This lets tests check ring
    // cells and fields that no read call exposes.
    static ab::Slot& raw (int slot) { return ab::Bridge::get()[slot]; }

    // Publishes `count` samples at `position` whose values encode their position.
    static void publishRamp (int slot, int64_t position, int count)
    {
        // Channel A holds +position and channel B holds -position. Any sample read back therefore
        // shows which position it came from and which channel it was on.
        std::vector<float> a ((size_t) count), b ((size_t) count);
        for (int j = 0; j < count; ++j)
        {
            a[(size_t) j] = (float) (position + j);
            b[(size_t) j] = -(float) (position + j);
        }
        // Info 3 and rate 48000 are the values the wrap test later reads back from the raw slot.
        ab::publish (slot, 3, a.data(), b.data(), count, 48000.0, position);
    }
};
} // namespace

TEST_F (AudioBridge, RegionHasTheFullSizeAndIsOwnerOnly)
{
    // Opens the region read-only by its name, only to fstat it. The mode check allows read and
    // write for the owner alone, with no group or other bits.
    const int fd = ::shm_open (region->getName().c_str(), O_RDONLY, 0);
    ASSERT_GE (fd, 0);
    struct stat st {};
    ASSERT_EQ (::fstat (fd, &st), 0);
    ::close (fd);
    EXPECT_EQ ((long long) st.st_size, 8390016LL);
    EXPECT_EQ (st.st_mode & 0777, 0600u);
}

TEST_F (AudioBridge, PublishWrapsAtTheRingEndAndReadsBackInOrder)
{
    // claimSlot gives the lowest free index below the limit, so slot 15 is never returned for a
    // limit of 15.
    const int slot = ab::claimSlot (15);
    ASSERT_GE (slot, 0);
    // Positions 65500..65599 cross the ring's end. Position 65536 lands at index 0 and 65599 at
    // index 63, and writeEnd becomes position + count = 65600.
    publishRamp (slot, 65500, 100);

    EXPECT_EQ (raw (slot).ringA[65535], 65535.0f);
    EXPECT_EQ (raw (slot).ringA[0], 65536.0f);
    EXPECT_EQ (raw (slot).ringB[63], -65599.0f);
    EXPECT_EQ (raw (slot).writeEnd.load(), 65600);
    EXPECT_EQ (raw (slot).info.load(), 3);
    EXPECT_EQ (raw (slot).rate, 48000.0f);

    std::vector<float> a (100), b (100);
    ASSERT_TRUE (ab::readSlot (slot, a.data(), b.data(), 100, 65500));
    for (int j = 0; j < 100; ++j)
    {
        ASSERT_EQ (a[(size_t) j], (float) (65500 + j)) << j;
        ASSERT_EQ (b[(size_t) j], -(float) (65500 + j)) << j;
    }

    int64_t end = 0;
    // readLatestSlot reads the last count samples before writeEnd. For 40 samples that is
    // positions 65560..65599, and it also reports the end.
    ASSERT_TRUE (ab::readLatestSlot (slot, a.data(), b.data(), 40, &end));
    EXPECT_EQ (end, 65600);
    EXPECT_EQ (a[0], 65560.0f);
    EXPECT_EQ (a[39], 65599.0f);
}

TEST_F (AudioBridge, ReadWindowMustLieWithinTheRingBeforeWriteEnd)
{
    const int slot = ab::claimSlot (15);
    ASSERT_GE (slot, 0);
    // A full ring ending at 100000 makes the readable window exactly [34464, 100000]. The cases
    // below probe each edge of it.
    publishRamp (slot, 100000 - 65536, 65536);
    int64_t end = 0;
    ASSERT_TRUE (ab::getSlotWriteEnd (slot, &end));
    ASSERT_EQ (end, 100000);

    struct Case { int64_t position; int count; bool ok; };
    const Case cases[] = {
        { 34464, 100, true },     // starts exactly at writeEnd - 65536
        { 34463, 100, false },    // one position already overwritten
        { 99900, 100, true },     // ends exactly at writeEnd
        { 99901, 100, false },    // ends at 100,001: not published yet
        { 34464, 65536, true },   // the whole ring
        { 34463, 65537, false },
        { 100000, 0, true },      // an empty window at the end
        { -1, 0, false },         // negative positions are refused
    };
    std::vector<float> a (65537), b (65537);
    for (const auto& c : cases)
    {
        const bool ok = ab::readSlot (slot, a.data(), b.data(), c.count, c.position);
        EXPECT_EQ (ok, c.ok) << "position " << c.position << " count " << c.count;
        // A read that is accepted must start at the requested position, not just succeed.
        if (ok && c.count > 0)
            EXPECT_EQ (a[0], (float) c.position);
    }

    // After a transport jump backwards the write position simply moves back.
    publishRamp (slot, 1000, 10);
    // Publishing at 1000 moves writeEnd back to 1010. Positions near 99000 then count as not yet
    // written, although the ring still holds their samples.
    EXPECT_TRUE (ab::readSlot (slot, a.data(), b.data(), 10, 1000));
    EXPECT_FALSE (ab::readSlot (slot, a.data(), b.data(), 10, 99000));
}

TEST_F (AudioBridge, PublishWritesAtMostOneRingOfSamples)
{
    const int slot = ab::claimSlot (15);
    ASSERT_GE (slot, 0);
    // 70000 is more than one ring. Only the first 65536 samples are kept, so writeEnd is 65536 and
    // index j still holds sample j instead of a later wrapped one.
    const int count = 70000;
    std::vector<float> a ((size_t) count), b ((size_t) count);
    for (int j = 0; j < count; ++j)
        a[(size_t) j] = b[(size_t) j] = (float) j;
    ab::publish (slot, 0, a.data(), b.data(), count, 44100.0, 0);

    int64_t end = 0;
    ASSERT_TRUE (ab::getSlotWriteEnd (slot, &end));
    EXPECT_EQ (end, 65536);
    for (int j = 0; j < ab::kRingSize; ++j)
        ASSERT_EQ (raw (slot).ringA[j], (float) j) << "sample " << j << " was overwritten by one beyond the limit";

    // A publish of zero samples still sets the write position, here to 5000.
    ab::publish (slot, 0, a.data(), b.data(), 0, 44100.0, 5000);
    ASSERT_TRUE (ab::getSlotWriteEnd (slot, &end));
    EXPECT_EQ (end, 5000);
}

TEST_F (AudioBridge, FreeSlotIsNotReadableAlthoughItsRingsHoldData)
{
    const int slot = ab::claimSlot (15);
    ASSERT_GE (slot, 0);
    publishRamp (slot, 0, 256);
    const float params[ab::kNumParams] = { 1.0f, 4.0f };
    ab::setSlotParams (slot, params, ab::kNumParams);
    ab::releaseSlot (slot);

    ASSERT_EQ (raw (slot).ringA[10], 10.0f); // the data is still there
    std::vector<float> a (256), b (256);
    float values[ab::kNumParams] {};
    int info = -1;
    int64_t end = -1;
    // Every reader refuses a free slot and leaves its output arguments untouched, as the unchanged
    // -1 values show.
    EXPECT_FALSE (ab::readSlot (slot, a.data(), b.data(), 128, 0));
    EXPECT_FALSE (ab::readLatestSlot (slot, a.data(), b.data(), 128, &end));
    EXPECT_FALSE (ab::getSlotInfo (slot, &info, values, ab::kNumParams));
    EXPECT_FALSE (ab::getSlotWriteEnd (slot, &end));
    EXPECT_EQ (info, -1);
    EXPECT_EQ (end, -1);
}

TEST_F (AudioBridge, ReclaimedSlotStartsWithNoPositionAndNoParams)
{
    const int slot = ab::claimSlot (15);
    ASSERT_GE (slot, 0);
    float params[ab::kNumParams];
    for (int i = 0; i < ab::kNumParams; ++i)
        params[i] = 1.0f + (float) i;
    ab::setSlotParams (slot, params, ab::kNumParams);
    publishRamp (slot, 9000, 64);
    ab::releaseSlot (slot);

    // The same index comes back because claimSlot takes the lowest free slot.
    ASSERT_EQ (ab::claimSlot (15), slot);
    int64_t end = -1;
    ASSERT_TRUE (ab::getSlotWriteEnd (slot, &end));
    // Claiming resets the write position to 0 and clears every parameter to 0, whatever the
    // previous owner left.
    EXPECT_EQ (end, 0);
    float values[ab::kNumParams];
    std::fill (std::begin (values), std::end (values), -1.0f);
    ASSERT_TRUE (ab::getSlotInfo (slot, nullptr, values, ab::kNumParams));
    for (float v : values)
        EXPECT_EQ (v, 0.0f);
    // The claim stamps the slot with a liveness mark made from the claiming process's id.
    EXPECT_EQ (raw (slot).reserved, ab::livenessMarkFor ((int32_t) ::getpid()));
}

TEST_F (AudioBridge, ClaimLimits)
{
    // The limit is an exclusive bound on the index and is capped at 16. Limits of 0 or below never
    // claim anything, and alreadyTaken fills the slots from index 0 upwards.
    struct Case { int limit; int alreadyTaken; int expected; };
    const Case cases[] = {
        { 15, 0, 0 },     { 15, 14, 14 },  { 15, 15, -1 },  // slot 15 is never handed out
        { 1, 0, 0 },      { 1, 1, -1 },    { 0, 0, -1 },    { -4, 0, -1 },
        { 16, 15, 15 },   { 100, 15, 15 }, { 100, 16, -1 },  // limits above 16 act as 16
    };
    for (const auto& c : cases)
    {
        releaseAll();
        for (int i = 0; i < c.alreadyTaken; ++i)
            ASSERT_TRUE (ab::claimSlotAt (i));
        EXPECT_EQ (ab::claimSlot (c.limit), c.expected) << "limit " << c.limit << " taken " << c.alreadyTaken;
    }

    releaseAll();
    for (int i = 0; i < 15; ++i)
        ASSERT_EQ (ab::claimSlot (15), i);
    EXPECT_EQ (ab::claimSlot (15), -1);
    EXPECT_TRUE (ab::claimSlotAt (15));
    EXPECT_FALSE (ab::claimSlotAt (15));
    EXPECT_FALSE (ab::claimSlotAt (16));
    EXPECT_FALSE (ab::claimSlotAt (-1));
}

TEST_F (AudioBridge, BadArgumentsAreRefusedAndChangeNothing)
{
    const int slot = ab::claimSlot (15);
    ASSERT_GE (slot, 0);
    publishRamp (slot, 500, 10);
    float buf[16] {};
    const float values[ab::kNumParams] = { 7.0f };
    int64_t end = 0;

    ab::publish (slot, 0, nullptr, buf, 4, 48000.0, 0);
    ab::publish (slot, 0, buf, nullptr, 4, 48000.0, 0);
    ab::publish (slot, 0, buf, buf, 4, 48000.0, -5);
    ab::publish (16, 0, buf, buf, 4, 48000.0, 0);
    ab::publish (-1, 0, buf, buf, 4, 48000.0, 0);
    ab::setSlotParams (slot, nullptr, 4);
    ab::setSlotParams (16, values, 1);
    ab::releaseSlot (16);
    ab::releaseSlot (-1);
    ASSERT_TRUE (ab::getSlotWriteEnd (slot, &end));
    EXPECT_EQ (end, 510);

    EXPECT_FALSE (ab::getSlotWriteEnd (slot, nullptr));
    EXPECT_FALSE (ab::getSlotWriteEnd (16, &end));
    EXPECT_FALSE (ab::getSlotInfo (-1, nullptr, nullptr, 0));
    EXPECT_FALSE (ab::readSlot (slot, nullptr, buf, 4, 500));
    EXPECT_FALSE (ab::readSlot (slot, buf, nullptr, 4, 500));
    EXPECT_FALSE (ab::readSlot (16, buf, buf, 4, 500));
    EXPECT_FALSE (ab::readLatestSlot (slot, buf, buf, 0, &end));
    EXPECT_FALSE (ab::readLatestSlot (slot, nullptr, buf, 4, &end));
    EXPECT_FALSE (ab::readLatestSlot (slot, buf, buf, 511, &end)); // more than was ever written
    EXPECT_TRUE (ab::readLatestSlot (slot, buf, buf, 10, nullptr));
}

TEST_F (AudioBridge, ThreadsRacingForSlotsEachWinDistinctOnes)
{
    constexpr int kThreads = 6;
    for (int round = 0; round < 100; ++round)
    {
        releaseAll();
        // The ready counter makes sure every thread is spinning before go is set. Without it,
        // early threads could claim everything before the others start and no real race would
        // occur.
        std::atomic<int> ready { 0 };
        std::atomic<bool> go { false };
        std::vector<std::vector<int>> won (kThreads);
        std::atomic<int> sameSlotWinners { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back ([&, t] {
                ++ready;
                while (! go.load())
                    std::this_thread::yield();
                // All six threads race for slot 15 at once, and exactly one may win it.
                if (ab::claimSlotAt (15))
                    ++sameSlotWinners;
                // Each thread then claims until nothing is left. The union of their claims must be
                // 0..14, each exactly once.
                for (int s; (s = ab::claimSlot (15)) >= 0;)
                    won[(size_t) t].push_back (s);
            });
        while (ready.load() < kThreads)
            std::this_thread::yield();
        go = true;
        for (auto& th : threads)
            th.join();

        ASSERT_EQ (sameSlotWinners.load(), 1) << "round " << round;
        std::multiset<int> all;
        for (const auto& w : won)
            all.insert (w.begin(), w.end());
        ASSERT_EQ (all.size(), 15u) << "round " << round;
        for (int s = 0; s < 15; ++s)
            ASSERT_EQ (all.count (s), 1u) << "slot " << s << " round " << round;
    }
}

TEST_F (AudioBridge, ProcessesRacingForSlotsEachWinDistinctOnes)
{
    constexpr int kProcesses = 4;
    struct Shared
    {
        std::atomic<int> ready;
        std::atomic<int> go;       // 1: claim; 2: exit
        std::atomic<int> finished;
        // Each row holds the claimed slots followed by a -1 terminator, hence the one extra entry.
        int won[kProcesses][ab::kNumSlots + 1]; // claimed slots, then -1
        int pid[kProcesses];
    };
    // An anonymous MAP_SHARED mapping survives fork. The counters and results written by the
    // children are therefore visible to the parent, which ordinary memory would not be.
    void* mem = ::mmap (nullptr, sizeof (Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE (mem, MAP_FAILED);
    // Placement new value-initialises the atomics inside the mapping.
    auto* shared = new (mem) Shared {};

    for (int round = 0; round < 20; ++round)
    {
        releaseAll();
        shared->ready = 0;
        shared->go = 0;
        shared->finished = 0;
        for (int p = 0; p < kProcesses; ++p)
        {
            const pid_t child = ::fork();
            ASSERT_GE (child, 0);
            if (child == 0)
            {
                shared->ready.fetch_add (1);
                while (shared->go.load() == 0) {}
                int n = 0;
                for (int s; (s = ab::claimSlot (15)) >= 0;)
                    shared->won[p][n++] = s;
                shared->won[p][n] = -1;
                // Alive until the claims are checked: a dead claimer's slots are free for others.
                shared->finished.fetch_add (1);
                while (shared->go.load() != 2)
                    std::this_thread::yield();
                ::_exit (0);
            }
            shared->pid[p] = (int) child;
        }
        // Waits until every child is ready, so all of them start claiming together.
        while (shared->ready.load() < kProcesses) {}
        shared->go = 1;
        while (shared->finished.load() < kProcesses)
            std::this_thread::yield();

        std::multiset<int> all;
        std::vector<std::pair<int, int>> claimerAndMarkedPid;
        for (int p = 0; p < kProcesses; ++p)
            for (int n = 0; shared->won[p][n] >= 0; ++n)
            {
                const int s = shared->won[p][n];
                all.insert (s);
                // Reads each slot's liveness mark while the children are still alive, so the mark
                // belongs to the process that claimed the slot.
                claimerAndMarkedPid.emplace_back (shared->pid[p], ab::pidInLivenessMark (raw (s).reserved));
            }
        // go = 2 releases the children. waitpid then reaps each one and requires a clean exit
        // status of 0.
        shared->go = 2;
        for (int p = 0; p < kProcesses; ++p)
        {
            int status = 0;
            ASSERT_EQ (::waitpid (shared->pid[p], &status, 0), shared->pid[p]);
            ASSERT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
        }

        for (const auto& [claimer, marked] : claimerAndMarkedPid)
            EXPECT_EQ (marked, claimer) << "each slot records its claimer, round " << round;
        ASSERT_EQ (all.size(), 15u) << "round " << round;
        for (int s = 0; s < 15; ++s)
            ASSERT_EQ (all.count (s), 1u) << "slot " << s << " round " << round;
    }
    ::munmap (mem, sizeof (Shared));
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // InitGoogleTest runs first so that gtest's own flags are removed from argv. The region is
    // created before RUN_ALL_TESTS so that the first test can open it.
    region = new zqrtest::BridgeTestRegion ("bridge");
    ::testing::AddGlobalTestEnvironment (region);
    return RUN_ALL_TESTS();
}
