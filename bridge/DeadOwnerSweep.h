#pragma once

// Recovery from hosts that died without releasing their slots.
//
// A slot is released only when its claim carries the liveness mark and nobody holds the
// claim's lock (bridge/OwnerLiveness.h): the kernel drops that lock when the claimer's process
// ends, in whatever pid namespace it ran. A live owner keeps its slot however long it stays
// quiet; a claim without the mark (other or older builds) is never released by a sweep.
//
// Any thread but an audio thread (it makes system calls): claims and editor timers call it,
// possibly at once; concurrent sweeps settle every slot by compare-and-swap.
namespace audiobridge
{
// Sweeps the whole region once; returns the number of slots it released.
int sweepDeadOwners();
} // namespace audiobridge
