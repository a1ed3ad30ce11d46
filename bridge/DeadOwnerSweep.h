#pragma once

// Recovery from hosts that died without releasing their slots.
//
// A slot whose recorded process no longer exists is only released once it has also been
// seen unchanged (same owner stamp, write position and parameter values) for at least
// kSweepQuietSeconds: a pid that does not exist here may still be alive in another pid
// namespace sharing the region, and such an owner keeps publishing. Evidence is gathered
// without waiting: the first sighting is remembered in this process and confirmed at a
// later sweep. Slots without a recorded process id (older builds) are never swept.
//
// Main thread only (claims and editor timers); never called from an audio thread.
namespace audiobridge
{
constexpr double kSweepQuietSeconds = 5.0;

// Sweeps the whole region once; returns the number of slots it released.
int sweepDeadOwners();

// Test seam: the monotonic clock (seconds) the sweep uses; nullptr restores the real one.
void setSweepClockForTesting (double (*clock)());
} // namespace audiobridge
