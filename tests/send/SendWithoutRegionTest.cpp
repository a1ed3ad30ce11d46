// A Send whose bridge region cannot be used (here: it belongs to another user, so it is
// refused) holds no slot, yet still delays its track by exactly the latency it reports.
// Its own executable: the region is mapped, or refused, once per process.
#include "SendHarness.h"
#include "support/BridgeTestRegion.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
using namespace zqrtest;

// Creates the region before the bridge looks at it, owned by another user. Where ownership
// cannot be given away (not root), a name the system refuses leaves the region unmappable too.
class ForeignRegion : public BridgeTestRegion
{
public:
    ForeignRegion() : BridgeTestRegion ("foreign")
    {
        const int fd = ::shm_open (getName().c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
        const bool foreign = fd >= 0 && ::ftruncate (fd, (off_t) audiobridge::kRegionBytes) == 0
                             && ::fchown (fd, 65534, 65534) == 0;
        if (fd >= 0)
            ::close (fd);
        if (! foreign)
            audiobridge::setRegionNameForTesting ((getName() + "/unmappable").c_str());
    }
};

auto* const region = ::testing::AddGlobalTestEnvironment (new ForeignRegion());

class SendWithoutRegion : public ::testing::TestWithParam<int> {};

TEST_P (SendWithoutRegion, DelaysByExactlyItsLatencyAndOtherwiseLeavesTheAudioUntouched)
{
    const int block = GetParam();
    ASSERT_EQ (audiobridge::Bridge::get(), nullptr);

    SendHarness h (block);
    EXPECT_EQ (h.proc.getSlot(), -1);
    ASSERT_EQ (h.latency(), 4 * block);
    h.setParam ("inputtrim", 9.0f);
    h.setParam ("bypass", 1.0f);
    const int64_t click = h.next + 2 * block + 1;
    const auto input = clickOverTone (click);
    expectOnlyDelayed (h, click, input, block);
}

INSTANTIATE_TEST_SUITE_P (Blocks, SendWithoutRegion, ::testing::Values (1, 32, 512));
} // namespace
