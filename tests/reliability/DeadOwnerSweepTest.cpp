// Slots left behind by a host that died are free for the next claim, while live owners
// (busy or idle, here or in another pid namespace) keep theirs, and so does every claim
// whose owner's liveness cannot be known.
#include "bridge/AudioBridge.h"
#include "bridge/DeadOwnerSweep.h"
#include "bridge/OwnerLiveness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ab = audiobridge;
using namespace std::chrono_literals;

namespace
{
// What a simulated host claims, where it runs and what it does afterwards.
struct Host
{
    int sends = 0;                  // ordinary slots, each republishing one window: transport stopped
    bool globalSlot = false;        // slot 15 with a lag value, never published to
    bool otherPidNamespace = false; // e.g. a sandboxed host sharing /dev/shm with a native one
    enum class Mark { asClaimed, none, plainPid } mark = Mark::asClaimed; // what another build leaves next to `owner`
};

// A pid that names no process in this namespace: a sandboxed host's own pid is no more
// meaningful here.
pid_t pidUnknownHere()
{
    for (pid_t p = 2;; ++p)
        if (::kill (p, 0) != 0 && errno == ESRCH)
            return p;
}

// Runs `host` in a child process (in a new pid namespace if asked), which reports the slots it
// claimed and then keeps running until it is killed. Killing the child ends the whole namespace.
class HostProcess
{
public:
    explicit HostProcess (const Host& host)
    {
        const pid_t unknownHere = pidUnknownHere();
        int report[2];
        EXPECT_EQ (::pipe (report), 0);
        child = ::fork();
        if (child == 0)
        {
            ::close (report[0]);
            if (host.otherPidNamespace)
                enterPidNamespaceAs (unknownHere, report[1]);
            run (host, report[1]);
        }
        ::close (report[1]);
        int slot = -1;
        while (::read (report[0], &slot, sizeof (slot)) == (ssize_t) sizeof (slot))
            if (slot >= 0)
                slots.push_back (slot);
        ::close (report[0]);
    }

    ~HostProcess() { kill(); }

    // Returns once every process of the host is gone, i.e. none of its slots' locks is held:
    // the rest of a killed pid namespace ends after its first process, later under load, and
    // a lock still held would keep its slot from the next test's claims.
    void kill()
    {
        if (child <= 0)
            return;
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
        child = -1;

        const auto deadline = std::chrono::steady_clock::now() + 10s;
        auto anyHeld = [this]
        {
            for (int s : slots)
                if (ab::slotLockIsHeld (ab::Bridge::descriptor(), s))
                    return true;
            return false;
        };
        while (anyHeld())
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ADD_FAILURE() << "a killed host still holds a slot's lock after 10 s";
                return;
            }
            std::this_thread::sleep_for (5ms);
        }
    }

    std::vector<int> slots;

private:
    pid_t child = -1;

    // The caller continues as process `target` of a fresh pid namespace; the processes in
    // between keep no end of the report pipe and die with the test's child.
    static void enterPidNamespaceAs (pid_t target, int report)
    {
        if (::unshare (CLONE_NEWPID) != 0)
            ::_exit (3);
        for (int level = 0; level < 2; ++level)
        {
            // Level 0 becomes pid 1 of the namespace; level 1 is forked once the namespace has
            // handed out every pid below `target`.
            if (level == 1)
                for (pid_t p = 2; p < target;)
                {
                    const pid_t filler = ::fork();
                    if (filler == 0)
                        ::_exit (0);
                    ::waitpid (filler, nullptr, 0);
                    p = filler + 1;
                }
            const pid_t next = ::fork();
            if (next != 0)
            {
                ::close (report);
                ::waitpid (next, nullptr, 0);
                ::_exit (0);
            }
            ::prctl (PR_SET_PDEATHSIG, SIGKILL);
        }
    }

    [[noreturn]] static void run (const Host& host, int report)
    {
        std::vector<int> sends;
        for (int k = 0; k < host.sends; ++k)
            sends.push_back (ab::claimSlot (15));
        std::vector<int> all (sends);
        if (host.globalSlot && ab::claimSlotAt (ab::kGlobalSlot))
        {
            const float lag[2] = { 0.0f, 0.3f };
            ab::setSlotParams (ab::kGlobalSlot, lag, 2);
            all.push_back (ab::kGlobalSlot);
        }
        for (int s : all)
        {
            if (s < 0)
                continue;
            if (host.mark == Host::Mark::none)
                ab::Bridge::get()[s].reserved = 0;
            else if (host.mark == Host::Mark::plainPid)
                ab::Bridge::get()[s].reserved = (int32_t) ::getpid();
            (void) ::write (report, &s, sizeof (s));
        }
        ::close (report);

        const float sendParams[ab::kNumParams] = { 1.0f, 0.0f };
        const float silence[64] {};
        for (;;)
        {
            for (int s : sends)
            {
                ab::setSlotParams (s, sendParams, ab::kNumParams);
                ab::publish (s, 0, silence, silence, 64, 48000.0, 4096);
            }
            std::this_thread::sleep_for (2ms);
        }
    }
};

class DeadOwnerSweep : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        name() = "/zqr-test-sweep-" + std::to_string (::getpid());
        ab::setRegionNameForTesting (name().c_str());
        ASSERT_NE (ab::Bridge::get(), nullptr);
    }
    static void TearDownTestSuite() { ::shm_unlink (name().c_str()); }

    void SetUp() override { freeAll(); }
    void TearDown() override { freeAll(); }

    // Releases this process's claims, then clears whatever other processes left behind.
    static void freeAll()
    {
        for (int i = 0; i < ab::kNumSlots; ++i)
        {
            ab::releaseSlot (i);
            slot (i).owner.store (0);
        }
    }

    static std::string& name() { static std::string n; return n; }
    static ab::Slot& slot (int i) { return ab::Bridge::get()[i]; }
};
} // namespace

TEST_F (DeadOwnerSweep, ClaimsThatMustOutliveAnySweep)
{
    struct Case
    {
        const char* what;
        Host host;
        bool killed;
    };
    const Case cases[] = {
        { "Send of a live host in another pid namespace, transport stopped", { 1, false, true }, false },
        { "global slot of a live Sum in another pid namespace", { 0, true, true }, false },
        { "idle live host in this pid namespace", { 1, false, false }, false },
        { "killed host of a build that records nothing next to the owner", { 1, false, false, Host::Mark::none }, true },
        { "killed host of a build that records only its pid", { 1, false, false, Host::Mark::plainPid }, true },
    };

    std::vector<std::unique_ptr<HostProcess>> hosts;
    for (const auto& c : cases)
    {
        hosts.push_back (std::make_unique<HostProcess> (c.host));
        ASSERT_EQ (hosts.back()->slots.size(), 1u) << c.what;
        if (c.killed)
            hosts.back()->kill();
    }
    int32_t stamps[ab::kNumSlots] {};
    for (int i = 0; i < ab::kNumSlots; ++i)
        stamps[i] = slot (i).owner.load();

    // Liveness must not be judged from how long a slot has looked unchanged: sweep for longer
    // than any quiet period such a judgement would wait (the editors sweep once a second).
    const auto end = std::chrono::steady_clock::now() + 6s;
    int released = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        released += ab::sweepDeadOwners();
        std::this_thread::sleep_for (20ms);
    }
    const int newcomer = ab::claimSlot (15);

    EXPECT_EQ (released, 0);
    for (size_t k = 0; k < std::size (cases); ++k)
    {
        const int s = hosts[k]->slots[0];
        EXPECT_NE (newcomer, s) << cases[k].what;
        EXPECT_EQ (slot (s).owner.load(), stamps[s]) << cases[k].what;
        EXPECT_NE (stamps[s], 0) << cases[k].what;
    }
}

TEST_F (DeadOwnerSweep, SlotsOfAKilledHostAreFreeForTheNextClaim)
{
    struct Case
    {
        const char* what;
        bool otherPidNamespace;
    };
    const Case cases[] = {
        { "host in this pid namespace", false },
        { "host in another pid namespace", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        freeAll();
        HostProcess host ({ 3, true, c.otherPidNamespace });
        ASSERT_EQ (host.slots, (std::vector<int> { 0, 1, 2, ab::kGlobalSlot }));
        host.kill();

        // The kernel ends the rest of a killed namespace shortly after its first process.
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        int claimed = -1;
        while ((claimed = ab::claimSlot (15)) != 0 && std::chrono::steady_clock::now() < deadline)
        {
            ab::releaseSlot (claimed);
            std::this_thread::sleep_for (10ms);
        }
        EXPECT_EQ (claimed, 0) << "the lowest of the killed host's slots goes to the next claim";
        EXPECT_TRUE (ab::claimSlotAt (ab::kGlobalSlot));
        for (int s : { 1, 2 })
            EXPECT_FALSE (ab::getSlotInfo (s, nullptr, nullptr, 0)) << "slot " << s;
    }
}

TEST_F (DeadOwnerSweep, ReleaseFreesOnlyTheCallersOwnClaim)
{
    struct Case
    {
        const char* what;
        bool claimedHereBefore;
    };
    const Case cases[] = {
        { "slot claimed here, then freed behind our back and re-claimed by another host", true },
        { "slot this process never claimed", false },
    };
    const int32_t otherHost = 0x5eed0001;

    for (const auto& c : cases)
    {
        freeAll();
        const int s = c.claimedHereBefore ? ab::claimSlot (15) : 4;
        ASSERT_GE (s, 0) << c.what;
        slot (s).owner.store (otherHost);

        ab::releaseSlot (s);
        EXPECT_EQ (slot (s).owner.load(), otherHost) << c.what;
        EXPECT_TRUE (ab::getSlotInfo (s, nullptr, nullptr, 0)) << c.what;
    }
}

// One sweep after a host died releases each of its slots, says how many, and leaves neither
// its owner nor its mark behind (a claimer that writes no mark must not inherit a dead one).
TEST_F (DeadOwnerSweep, SweepReleasesEveryDeadSlotWithItsMark)
{
    HostProcess host ({ 2, true, false });
    ASSERT_EQ (host.slots.size(), 3u);
    for (int s : host.slots)
        ASSERT_TRUE (ab::isLivenessMark (slot (s).reserved.load())) << "slot " << s;
    host.kill();

    EXPECT_EQ (ab::sweepDeadOwners(), 3);
    for (int s : host.slots)
    {
        EXPECT_EQ (slot (s).owner.load(), 0) << "slot " << s;
        EXPECT_EQ (slot (s).reserved.load(), 0) << "slot " << s;
    }
    EXPECT_EQ (ab::sweepDeadOwners(), 0);
}

// A live claimer keeps its lock even when its owner word is cleared behind its back (another
// build's sweep, a stray write): no new claim may take the slot over while that lock is held.
TEST_F (DeadOwnerSweep, ClaimSkipsASlotWhoseLiveClaimerHoldsTheLock)
{
    HostProcess host ({ 1, false, false });
    ASSERT_EQ (host.slots.size(), 1u);
    const int taken = host.slots[0];
    slot (taken).owner.store (0);

    const int claimed = ab::claimSlot (15);
    EXPECT_GE (claimed, 0);
    EXPECT_NE (claimed, taken);
}

// Without a region file nothing can be told about a claimer, and doubt never frees a slot.
TEST (OwnerLiveness, NoRegionFileMeansHeldAndNoLock)
{
    EXPECT_TRUE (ab::slotLockIsHeld (-1, 0));
    auto lock = ab::lockSlotForClaim (-1, 0);
    EXPECT_EQ (lock.descriptor, -1);
    EXPECT_FALSE (lock.busy);
}
