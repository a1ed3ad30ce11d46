#pragma once

#include "send/RemoteSettings.h"

#include <array>
#include <cstdint>
#include <cstring>

// The record a Sum's words decode to, decoded in full again only when a word other than the
// two the Sum refreshes in every block (active Sends, Bus level) changed: the Send reads it in
// every block, and settings rarely change. Audio thread only.
class SumSettingsCache
{
public:
    // `p`: a copy of the Sum's sixteen words.
    const RemoteSettings& decode (const float* p) noexcept
    {
        std::array<uint32_t, audiobridge::kNumParams> key;
        std::memcpy (key.data(), p, sizeof (key));
        key[slotconv::kSumActiveSendsIndex] = 0;
        key[slotconv::kSumBusLevelIndex] = 0;
        if (! valid || key != decodedKey)
        {
            record = sendbridge::decodeSumSettings (p);
            decodedKey = key;
            valid = true;
            return record;
        }
        record.activeSends = slotconv::decodeSumActiveSends (p);
        record.busLevelDb = slotconv::decodeSumBusLevel (p);
        return record;
    }

private:
    std::array<uint32_t, audiobridge::kNumParams> decodedKey {};
    bool valid = false;
    RemoteSettings record;
};
