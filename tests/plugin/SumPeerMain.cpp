// The Sum of the group scenario in a process of its own: reads one block position per
// message on stdin, processes that block, answers on stdout.

#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/LockstepProtocol.h"

#include <cstdio>

using namespace zqrtest;

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;

    group::isolateUserSettings();

    ClapLibrary library (argv[1]);
    TestHost host;
    PluginInstance sum (library, host, "com.corvanth.zqr.sum");
    const bool ready = sum.ok() && (group::configureSum (sum), true) && sum.activate (group::kRate, group::kBlock)
                       && sum.startProcessing();

    if (! lockstep::writeAll (1, ready ? &lockstep::kReady : &lockstep::kFailed, 1) || ! ready)
        return 1;

    StereoBlock block (group::kBlock);
    lockstep::Message message {};
    while (lockstep::readAll (0, &message, sizeof (message)) && message.command == lockstep::kProcess)
    {
        const auto transport = playingTransport (message.position, group::kRate);
        const auto ok = block.run (sum, &transport) == CLAP_PROCESS_CONTINUE;
        if (! lockstep::writeAll (1, ok ? &lockstep::kDone : &lockstep::kFailed, 1))
            return 1;
    }
    return 0;
}
