#pragma once

// Bus bookkeeping shared by the Sum's construction and its block monitoring.
namespace zqrsum
{
// Bit b set for every Bus used by a Sum in the bridge, leaving out the slot `excludeSlot`.
int otherSumBusMask (int excludeSlot) noexcept;

// Lowest Bus whose bit is clear in `mask`, or −1 when all 16 are set.
int lowestFreeBus (int mask) noexcept;
} // namespace zqrsum
