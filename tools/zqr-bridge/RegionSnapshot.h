#pragma once

#include "bridge/AudioBridge.h"

#include <cstdint>
#include <string>

// A read-only copy of the bridge region's slot headers, taken without claiming or writing.
namespace zqrbridge
{
enum class RegionState
{
    ok,
    missing,     // no shared-memory object of that name
    unreadable,  // it exists but this user may not read it
    tooSmall,    // shorter than the slot layout: mapping it would fault past its end
};

enum class ClaimerState
{
    unknown, // the claim carries no liveness mark (another or older build)
    alive,   // its claimer holds the claim's lock
    gone,    // nobody holds it: the claimer ended without releasing the slot
};

struct SlotCopy
{
    int32_t owner = 0;       // 0 = free
    int32_t pid = 0;         // process that claimed the slot, in its own pid namespace (0 when not recorded)
    ClaimerState claimer = ClaimerState::unknown;
    int64_t writeEnd = 0;
    int32_t info = 0;
    float params[audiobridge::kNumParams] {};
    float rate = 0.0f;
};

struct RegionSnapshot
{
    RegionState state = RegionState::missing;
    std::string detail;         // the reason when state is not ok
    long long sizeBytes = 0;
    SlotCopy slots[audiobridge::kNumSlots];
};

// Opens `name` read-only, checks its size before mapping, copies the slot headers, unmaps.
RegionSnapshot readRegion (const std::string& name);
} // namespace zqrbridge
