#include "sum/SumBus.h"

#include "bridge/AudioBridge.h"

#include <cmath>

namespace zqrsum
{

int busFromFloat (float value) noexcept
{
    if (! std::isfinite (value))
        return 0;
    const float rounded = value + 0.5f;
    if (rounded < 0.0f)
        return 0;
    if (rounded >= 16.0f)
        return 15;
    return (int) rounded;
}

int otherSumBusMask (int excludeSlot) noexcept
{
    int mask = 0;
    for (int slot = 0; slot < audiobridge::kNumSlots; ++slot)
    {
        if (slot == excludeSlot)
            continue;
        float p[audiobridge::kNumParams] = {};
        if (audiobridge::getSlotInfo (slot, nullptr, p, audiobridge::kNumParams) && p[0] > 1.5f)
            mask |= 1 << busFromFloat (p[1]);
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
