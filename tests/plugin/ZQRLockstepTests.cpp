// The Sum in a second process, in lock-step with the host process that runs the two Sends:
// the bridge must join tracks across processes exactly as within one.

#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/LockstepProtocol.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace zqrtest;

namespace
{
// A child process with a pipe each way on its stdin and stdout.
struct Peer
{
    explicit Peer (const char* program, const char* argument)
    {
        // If either pipe fails, pid stays -1 and the test stops at the assertion on it.
        int toChild[2], fromChild[2];
        if (::pipe (toChild) != 0 || ::pipe (fromChild) != 0)
            return;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // In the child, the read end of one pipe becomes stdin and the write end of the other
        // becomes stdout, and the parent's ends are closed there.
        posix_spawn_file_actions_adddup2 (&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2 (&actions, fromChild[1], 1);
        posix_spawn_file_actions_addclose (&actions, toChild[1]);
        posix_spawn_file_actions_addclose (&actions, fromChild[0]);

        char* args[] = { const_cast<char*> (program), const_cast<char*> (argument), nullptr };
        if (posix_spawn (&pid, program, &actions, nullptr, args, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);

        ::close (toChild[0]);
        ::close (fromChild[1]);
        out = toChild[1];
        in = fromChild[0];
    }

    ~Peer()
    {
        if (out >= 0)
        {
            // Any command other than kProcess ends the peer's read loop, so it exits and waitpid
            // can reap it.
            const lockstep::Message quit { 0, lockstep::kQuit, 0 };
            lockstep::writeAll (out, &quit, sizeof (quit));
            ::close (out);
        }
        if (in >= 0)
            ::close (in);
        if (pid > 0)
            waitpid (pid, &status, 0);
    }

    // Returns 0 on end-of-file or error, which matches none of the reply bytes.
    char reply()
    {
        char c = 0;
        return lockstep::readAll (in, &c, 1) ? c : 0;
    }

    pid_t pid = -1;
    int in = -1, out = -1, status = 0;
};
}

TEST (GroupCompression, SumInASecondProcessInLockStep)
{
    group::isolateUserSettings();

    ClapLibrary sendLibrary (ZQR_SEND_CLAP);
    ASSERT_TRUE (sendLibrary.ok()) << sendLibrary.error;

    Peer peer (ZQR_SUM_PEER, ZQR_SUM_CLAP);
    ASSERT_GT (peer.pid, 0);
    // The peer answers kReady only after loading, configuring, activating and starting its Sum.
    ASSERT_EQ (peer.reply(), lockstep::kReady);

    TestHost hostA, hostB;
    PluginInstance a (sendLibrary, hostA, "com.corvanth.zqr.send"), b (sendLibrary, hostB, "com.corvanth.zqr.send");
    ASSERT_TRUE (a.ok() && b.ok());
    for (auto* s : { &a, &b })
    {
        ASSERT_TRUE (s->activate (group::kRate, group::kBlock));
        ASSERT_TRUE (s->startProcessing());
    }

    StereoBlock blockA (group::kBlock), blockB (group::kBlock);
    group::Meter meterA, meterB;

    for (int i = 0; i < group::kBlocks; ++i)
    {
        const int64_t pos = (int64_t) i * group::kBlock;
        const auto transport = playingTransport (pos, group::kRate);
        group::fill (blockA, pos, group::loud);
        group::fill (blockB, pos, group::quiet);
        ASSERT_EQ (blockA.run (a, &transport), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ (blockB.run (b, &transport), CLAP_PROCESS_CONTINUE);

        // Both Sends have processed this position before the peer is told to, and the next block
        // waits for its kDone, so the Sum always runs each block after the Sends for the same
        // position.
        const lockstep::Message message { pos, lockstep::kProcess, 0 };
        ASSERT_TRUE (lockstep::writeAll (peer.out, &message, sizeof (message)));
        ASSERT_EQ (peer.reply(), lockstep::kDone) << "block " << i;

        if (i >= group::kBlocks - group::kMeasuredBlocks)
        {
            meterA.add (blockA);
            meterB.add (blockB);
        }
    }

    // reductionDb is 10·log10 of input over output energy, so output at a quarter of the input
    // energy reads about 6 dB.
    EXPECT_GE (meterA.reductionDb(), 6.0);
    EXPECT_LE (meterA.reductionDb(), 40.0);
    EXPECT_GE (meterB.reductionDb(), 6.0);
    EXPECT_LE (meterB.reductionDb(), 40.0);
}
