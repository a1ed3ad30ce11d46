// The bridge's rings are shared memory: a page first touched on an audio thread costs that
// thread a page fault, a trip into the kernel that may allocate. Through each format's host
// interface, a Sum and a Send play a whole ring's length of blocks; the faults taken inside
// their process calls are counted.

#include "bridge/AudioBridge.h"
#include "tests/formats/HostedTrack.h"
#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/Watchdog.h"
#include "tests/support/ThreadFaults.h"

#include <gtest/gtest.h>

using namespace zqrtest;

namespace
{
class AudioThreadFaults : public ::testing::TestWithParam<Format>
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }
};
} // namespace

TEST_P (AudioThreadFaults, AWholeRingOfBlocksTakesNoPageFault)
{
    constexpr int32_t kBlock = 256;
    constexpr int kWarmUp = 16; // the wrappers' and engines' own buffers, first touched
    Watchdog watchdog;
    watchdog.arm (formatName (GetParam()), 60);

    HostedTrack sum (GetParam(), kSum, kBlock), send (GetParam(), kSend, kBlock);
    ASSERT_TRUE (sum.ok() && send.ok());
    TrackBuffers bSum (kBlock), bSend (kBlock);
    long faults = 0;
    int64_t pos = 48000;
    for (int b = 0; b < kWarmUp + audiobridge::kRingSize / kBlock + 8; ++b, pos += kBlock)
    {
        for (int32_t i = 0; i < kBlock; ++i)
            for (int c = 0; c < 2; ++c)
                bSend.in[(size_t) c][(size_t) i] = group::loud (pos + i);
        const long before = faultsOfThisThread();
        send.process (bSend.inPtrs, bSend.outPtrs, kBlock, pos);
        sum.process (bSum.inPtrs, bSum.outPtrs, kBlock, pos);
        if (b >= kWarmUp)
            faults += faultsOfThisThread() - before;
    }
    EXPECT_EQ (faults, 0);
}

INSTANTIATE_TEST_SUITE_P (Formats, AudioThreadFaults, ::testing::Values (Format::clap, Format::lv2, Format::vst3),
                          [] (const auto& info) { return std::string (formatName (info.param)); });
