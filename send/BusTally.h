#pragma once

#include "send/SlotRoles.h"

#include <algorithm>
#include <cstdint>

// Who is around a Send: the Sends on its Bus (those sharing one identity counted once), how
// many of them sit below it, the Buses that have a Sum, and its own Bus's Sums from the highest
// slot down. Counted again only when a slot's role changed or the Send moved: it is needed in
// every block, and the count compares every Send with every other. Audio thread only.
class BusTally
{
public:
    struct Counts
    {
        int busSends = 0;
        int lowerSends = 0;
        uint16_t busMask = 0;
        int numSums = 0;
        int sums[audiobridge::kNumSlots] {}; // this Bus's Sums, highest slot first
    };

    const Counts& update (const SlotRoles& roles, bool rolesChanged, int myBus, int mySlot) noexcept
    {
        if (rolesChanged || ! valid || myBus != countedBus || mySlot != countedSlot)
        {
            counts = count (roles, myBus, mySlot);
            countedBus = myBus;
            countedSlot = mySlot;
            valid = true;
        }
        return counts;
    }

private:
    static constexpr int kMaxRememberedIdentities = 16;

    static Counts count (const SlotRoles& roles, int myBus, int mySlot) noexcept
    {
        Counts c;
        int identities[kMaxRememberedIdentities];
        int numIdentities = 0;
        for (int j = audiobridge::kNumSlots - 1; j >= 0; --j)
        {
            const auto& role = roles.of (j);
            if (role.send)
            {
                if (role.bus != myBus)
                    continue;
                const int id = role.identity;
                if (id != 0 && std::find (identities, identities + numIdentities, id) != identities + numIdentities)
                    continue;
                ++c.busSends;
                if (j < mySlot)
                    ++c.lowerSends;
                if (id != 0 && numIdentities < kMaxRememberedIdentities)
                    identities[numIdentities++] = id;
            }
            else if (role.sum)
            {
                c.busMask = (uint16_t) (c.busMask | (1u << role.bus));
                if (role.bus == myBus)
                    c.sums[c.numSums++] = j;
            }
        }
        return c;
    }

    Counts counts;
    int countedBus = -1, countedSlot = -1;
    bool valid = false;
};
