#pragma once

// Where each instance on the bridge believes the last block ended: every Send's write end and
// the Sum's (its read window's end).

#include "bridge/AudioBridge.h"
#include "bridge/SlotConventions.h"

#include <cstdint>
#include <vector>

namespace zqrtest
{
struct BridgePositions
{
    std::vector<int64_t> sendEnds;
    int64_t sumEnd = -1;
};

inline BridgePositions readBridgePositions()
{
    BridgePositions out;
    for (int j = 0; j < audiobridge::kNumSlots; ++j)
    {
        float p[audiobridge::kNumParams] {};
        int64_t end = -1;
        if (j == audiobridge::kGlobalSlot || ! audiobridge::getSlotInfo (j, nullptr, p, audiobridge::kNumParams)
            || ! audiobridge::getSlotWriteEnd (j, &end))
            continue;
        if (slotconv::isSumRole (p[0]))
            out.sumEnd = end;
        else if (slotconv::isSendRole (p[0]))
            out.sendEnds.push_back (end);
    }
    return out;
}
} // namespace zqrtest
