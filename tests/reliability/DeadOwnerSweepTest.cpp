// Slots left behind by a host that died are recovered at the next claim, while live owners
// (busy or idle, here or in another pid namespace) never lose theirs.
#include "bridge/AudioBridge.h"
#include "bridge/DeadOwnerSweep.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ab = audiobridge;

namespace
{
double fakeNow = 0.0;
double fakeClock() { return fakeNow; }

class DeadOwnerSweepTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        name() = "/zqr-test-sweep-" + std::to_string (::getpid());
        ab::setRegionNameForTesting (name().c_str());
        ASSERT_NE (ab::Bridge::get(), nullptr);
        ab::setSweepClockForTesting (&fakeClock);
    }
    static void TearDownTestSuite()
    {
        ab::setSweepClockForTesting (nullptr);
        ::shm_unlink (name().c_str());
    }
    void SetUp() override
    {
        for (int i = 0; i < ab::kNumSlots; ++i)
            ab::releaseSlot (i);
        fakeNow = 1000.0;
    }
    static std::string& name() { static std::string n; return n; }

    static ab::Slot& slot (int i) { return ab::Bridge::get()[i]; }

    // A child process claims `count` slots like a host with a Sum and Sends, publishes, and
    // reports back; the test then kills it with SIGKILL so it never releases anything.
    static pid_t spawnHolder (int count, bool killItself)
    {
        int ready[2];
        EXPECT_EQ (::pipe (ready), 0);
        const pid_t child = ::fork();
        if (child == 0)
        {
            float audio[64] {};
            float params[16] { 1.0f, 0.0f };
            for (int k = 0; k < count; ++k)
            {
                const int s = ab::claimSlot (15);
                ab::setSlotParams (s, params, 16);
                ab::publish (s, 0, audio, audio, 64, 48000.0, 0);
            }
            char ok = 1;
            (void) ::write (ready[1], &ok, 1);
            if (killItself)
                ::raise (SIGKILL);
            for (;;)
                ::pause();
        }
        char ok = 0;
        (void) ::read (ready[0], &ok, 1);
        ::close (ready[0]);
        ::close (ready[1]);
        return child;
    }

    static void reap (pid_t child)
    {
        ::kill (child, SIGKILL);
        int status = 0;
        ::waitpid (child, &status, 0);
    }

    static int claimedCount()
    {
        int n = 0;
        for (int i = 0; i < ab::kNumSlots; ++i)
            n += ab::getSlotInfo (i, nullptr, nullptr, 0) ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (DeadOwnerSweepTest, SlotsOfAKilledHostAreRecoveredAfterTheyStayedQuiet)
{
    const pid_t holder = spawnHolder (3, true);
    reap (holder);
    ASSERT_EQ (claimedCount(), 3);

    // First claim only notes the dead owners; the quiet period has not been observed yet.
    const int first = ab::claimSlot (15);
    EXPECT_EQ (first, 3);
    EXPECT_EQ (claimedCount(), 4);

    fakeNow += ab::kSweepQuietSeconds - 0.5;
    EXPECT_EQ (ab::sweepDeadOwners(), 0);

    fakeNow += 1.0;
    const int second = ab::claimSlot (15);
    EXPECT_EQ (second, 0) << "the phantom slots are free again and the lowest is reused";
    EXPECT_EQ (claimedCount(), 2);
    for (int i = 1; i < 3; ++i)
        EXPECT_FALSE (ab::getSlotInfo (i, nullptr, nullptr, 0)) << "slot " << i << " still claimed";
}

TEST_F (DeadOwnerSweepTest, LiveOwnersKeepTheirSlots)
{
    struct Case
    {
        const char* what;
        bool idleLiveProcess;  // a live process that publishes nothing
        bool noRecordedPid;    // written by an older build
        bool keepsPublishing;  // dead pid here, but the slot keeps moving (other pid namespace)
    };
    const Case cases[] = {
        { "live but idle owner in another process", true, false, false },
        { "slot without a recorded process id", false, true, false },
        { "unknown pid whose slot keeps advancing", false, false, true },
    };

    for (const auto& c : cases)
    {
        SetUp();
        pid_t holder = -1;
        int s = -1;
        if (c.idleLiveProcess)
        {
            holder = spawnHolder (1, false);
            s = 0;
        }
        else
        {
            s = ab::claimSlot (15);
            const pid_t gone = ::fork();
            if (gone == 0)
                ::_exit (0);
            ::waitpid (gone, nullptr, 0);
            slot (s).reserved = c.noRecordedPid ? 0 : (int32_t) gone;
        }

        float a[16] {};
        for (int step = 0; step < 4; ++step)
        {
            if (c.keepsPublishing)
                ab::publish (s, 0, a, a, 16, 48000.0, 16 * (step + 1));
            EXPECT_EQ (ab::sweepDeadOwners(), 0) << c.what;
            fakeNow += 3.0;
        }
        EXPECT_TRUE (ab::getSlotInfo (s, nullptr, nullptr, 0)) << c.what;

        if (holder > 0)
            reap (holder);
    }
}

TEST_F (DeadOwnerSweepTest, TwoSweepersNeverBothReleaseAReclaimedSlot)
{
    // A dead owner is noted, then someone else reclaims the slot before confirmation:
    // the new owner's stamp differs, so the later sweep must leave it alone.
    const pid_t holder = spawnHolder (1, true);
    reap (holder);
    EXPECT_EQ (ab::sweepDeadOwners(), 0);

    ab::releaseSlot (0);
    ASSERT_TRUE (ab::claimSlotAt (0));
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit (0);
    ::waitpid (gone, nullptr, 0);
    slot (0).reserved = (int32_t) gone;  // same dead-looking pid, new stamp

    fakeNow += 10.0;
    EXPECT_EQ (ab::sweepDeadOwners(), 0);
    EXPECT_TRUE (ab::getSlotInfo (0, nullptr, nullptr, 0));
}
