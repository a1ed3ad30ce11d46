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

    // Reads the role words of every slot from the bridge; true when any slot was claimed,
    // freed or rewrote them since the last call.
    bool refresh() noexcept
    {
        audiobridge::findClaimedSlotParams (params);
        bool changed = false;
        for (int j = 0; j < audiobridge::kNumSlots; ++j)
            changed = readRole (j, params[j]) || changed;
        return changed;
    }

    const Role& of (int slot) const noexcept { return entries[(size_t) slot].role; }
    // The slot's parameters in the bridge, as of the last refresh; nullptr for a free slot.
    const float* paramsOf (int slot) const noexcept { return params[slot]; }

private:
    // Only three words are read, once each, so that the cached role always matches the words
    // it is keyed on.
    bool readRole (int slot, const float* p) noexcept
    {
        auto& e = entries[(size_t) slot];
        std::array<uint32_t, 3> words {};
        if (p != nullptr)
        {
            std::memcpy (&words[0], &p[0], sizeof (uint32_t));
            std::memcpy (&words[1], &p[1], sizeof (uint32_t));
            std::memcpy (&words[2], &p[15], sizeof (uint32_t));
        }
        // A free slot reads as all-zero words, which decode as no role.
        if (e.valid && words == e.words)
            return false;
        e.role = decode (words);
        e.words = words;
        e.valid = true;
        return true;
    }

    static Role decode (const std::array<uint32_t, 3>& words) noexcept
    {
        float role, bus, marker;
        std::memcpy (&role, &words[0], sizeof (float));
        std::memcpy (&bus, &words[1], sizeof (float));
        std::memcpy (&marker, &words[2], sizeof (float));
        Role r;
        r.send = slotconv::isSendRole (role);
        r.sum = ! r.send && slotconv::isSumRole (role);
        r.bus = slotconv::busFromFloat (bus);
        r.identity = slotconv::sendIdentityOfSlot (role, marker);
        r.suppliesSettings = r.sum && slotconv::sumSuppliesSettings (marker);
        return r;
    }

    struct Entry
    {
        std::array<uint32_t, 3> words {};
        bool valid = false;
        Role role;
    };
    std::array<Entry, audiobridge::kNumSlots> entries {};
    const float* params[audiobridge::kNumSlots] {};
};
