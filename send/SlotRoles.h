#pragma once

#include "bridge/AudioBridge.h"
#include "bridge/SlotConventions.h"

#include <array>
#include <cstdint>
#include <cstring>

// What each slot's role words (role, Bus, marker) say, decoded again only when those words
// change: the Send scans every slot in every block, and peers rarely change them.
// Audio thread only.
class SlotRoles
{
public:
    struct Role
    {
        bool send = false, sum = false;
        int bus = 0;
        int identity = 0;              // a Send's; 0 when it gives none
        bool suppliesSettings = false; // a Sum's
    };

    // `p` holds the slot's parameters as just read from the bridge.
    const Role& of (int slot, const float* p) noexcept
    {
        auto& e = entries[(size_t) slot];
        std::array<uint32_t, 3> words;
        std::memcpy (&words[0], &p[0], sizeof (uint32_t));
        std::memcpy (&words[1], &p[1], sizeof (uint32_t));
        std::memcpy (&words[2], &p[15], sizeof (uint32_t));
        if (! e.valid || words != e.words)
        {
            e.role = decode (p);
            e.words = words;
            e.valid = true;
        }
        return e.role;
    }

private:
    static Role decode (const float* p) noexcept
    {
        Role r;
        r.send = slotconv::isSendRole (p[0]);
        r.sum = ! r.send && slotconv::isSumRole (p[0]);
        r.bus = slotconv::busFromFloat (p[1]);
        r.identity = slotconv::sendIdentityOfSlot (p);
        r.suppliesSettings = r.sum && slotconv::sumSuppliesSettings (p[15]);
        return r;
    }

    struct Entry
    {
        std::array<uint32_t, 3> words {};
        bool valid = false;
        Role role;
    };
    std::array<Entry, audiobridge::kNumSlots> entries {};
};
