// With every Bus taken by other Sums there is no free Bus to move to: the Sum keeps the one it has.
#include "SumRig.h"

#include <gtest/gtest.h>

using namespace sumtest;

TEST (SumBusAssignment, WithEveryBusAndSlotTakenTheSumKeepsTheBusItHad)
{
    std::vector<std::unique_ptr<FakeSum>> others;
    for (int slot = 0; slot < 16; ++slot)
        others.push_back (std::make_unique<FakeSum> (slot, slot));

    for (const int bus : { 7, 15, 1 })
    {
        SumRig rig;
        ASSERT_EQ (rig.slot(), -1);
        rig.set ("bus", (float) bus);
        rig.sum->autoAssignFreeBus();
        EXPECT_EQ (rig.sum->apvts.getRawParameterValue ("bus")->load(), (float) bus);
    }
}
