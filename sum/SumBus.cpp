/*
 * Finds which Buses other Sums use in the bridge, and the lowest Bus left free.
 */
#include "sum/SumBus.h"

#include "bridge/AudioBridge.h"
#include "bridge/SlotConventions.h"

namespace zqrsum
{

int otherSumBusMask (int excludeSlot) noexcept
{
    int mask = 0;
    for (int slot = 0; slot < audiobridge::kNumSlots; ++slot)
    {
        if (slot == excludeSlot)
            continue;
        float p[audiobridge::kNumParams] = {};
        // p[0] holds the slot's role and p[1] its Bus; slots for which getSlotInfo fails are
        // skipped.
        if (audiobridge::getSlotInfo (slot, nullptr, p, audiobridge::kNumParams) && slotconv::isSumRole (p[0]))
            mask |= 1 << slotconv::busFromFloat (p[1]);
    }
    return mask;
}

int lowestFreeBus (int mask) noexcept
{
    for (int bus = 0; bus < 16; ++bus)
        if ((mask & (1 << bus)) == 0)
            return bus;
    return -1;
}
} // namespace zqrsum
