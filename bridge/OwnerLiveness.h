#pragma once

#include <cstdint>

// How a slot's claimer shows that it is alive, whatever pid namespace it runs in.
//
// Each claim takes an open-file-description lock on the slot's word after `owner` in the
// region file and holds it until the slot is released; the kernel drops it when the claimer's
// process ends, however it ends. The word itself carries a mark saying that the claim can be
// checked this way. Claims of builds that write no mark (other or older implementations of
// the protocol, or a claim that could not take its lock) can never be judged and are left alone.
namespace audiobridge
{
// Mark: a tag in the top byte (negative as an int32, so no sweep that reads the word as a
// process id ever takes it for one) and the claimer's pid in its own namespace below, for
// diagnostics only; nothing judges liveness by it.
constexpr uint32_t kLivenessTag = 0xA5000000u;
constexpr uint32_t kLivenessPidMask = 0x00FFFFFFu;

constexpr int32_t livenessMarkFor (int32_t pid) { return (int32_t) (kLivenessTag | ((uint32_t) pid & kLivenessPidMask)); }
constexpr bool isLivenessMark (int32_t word) { return ((uint32_t) word & ~kLivenessPidMask) == kLivenessTag; }
constexpr int32_t pidInLivenessMark (int32_t word) { return isLivenessMark (word) ? (int32_t) ((uint32_t) word & kLivenessPidMask) : 0; }

// Outcome of taking a slot's lock for a claim.
struct SlotLock
{
    int descriptor = -1; // holds the lock while open; -1 when no lock is held
    bool busy = false;   // another live claimer holds it
};

// Takes slot `slot`'s lock on a new open file description of the region behind `regionFd`.
// A claim made without a lock (descriptor -1, not busy) must not carry the mark.
SlotLock lockSlotForClaim (int regionFd, int slot);

// Drops a lock taken by lockSlotForClaim (closing its descriptor).
void unlockSlot (SlotLock& lock);

// True when some process holds slot `slot`'s lock; also true when that cannot be told, so
// that doubt never frees a slot. `regionFd` must itself hold no lock.
bool slotLockIsHeld (int regionFd, int slot);
} // namespace audiobridge
