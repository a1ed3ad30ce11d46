#include "bridge/DeadOwnerSweep.h"

#include "bridge/AudioBridge.h"
#include "bridge/OwnerLiveness.h"

namespace audiobridge
{
int sweepDeadOwners()
{
    Slot* base = Bridge::get();
    if (base == nullptr)
        return 0;

    int released = 0;
    for (int i = 0; i < kNumSlots; ++i)
    {
        Slot& slot = base[i];
        const int32_t owner = slot.owner.load (std::memory_order_acquire);
        int32_t mark = slot.reserved.load (std::memory_order_acquire);
        if (owner == 0 || ! isLivenessMark (mark) || slotLockIsHeld (Bridge::descriptor(), i))
            continue;

        // The mark goes first: a slot is never free while it still carries a dead claim's
        // mark, which a claimer that writes none would otherwise inherit. Another sweeper
        // that got here first, or a new claim, makes either compare-and-swap fail harmlessly.
        if (! slot.reserved.compare_exchange_strong (mark, 0, std::memory_order_acq_rel))
            continue;
        int32_t expected = owner;
        if (slot.owner.compare_exchange_strong (expected, 0, std::memory_order_acq_rel))
            ++released;
    }
    return released;
}
} // namespace audiobridge
