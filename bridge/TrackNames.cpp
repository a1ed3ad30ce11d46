/*
 * Keeps track names in a shared table of seqlocked entries, one per bridge slot, mapped once per
 * process. publishTrackName stamps each entry with the slot's current owner from the bridge, and
 * readTrackName returns an entry only while that owner still matches. Text is sanitised when
 * written and again when read, since any of this user's processes can write the table.
 */
#include "bridge/TrackNames.h"

#include "bridge/AudioBridge.h"
#include "bridge/OwnerOnlyObject.h"
#include "bridge/TrackNameText.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace audiobridge
{
namespace
{
static_assert (std::atomic<uint32_t>::is_always_lock_free, "track names live in shared memory");
static_assert (kTrackNameSlots == kNumSlots, "one entry per bridge slot");

// A reader retries a write under way this often before it gives up for this look.
constexpr int kReadAttempts = 16;

TrackNameEntry* openEntries()
{
    const std::string name = trackNamesObjectName();
    const int fd = openOwnerOnlyObject (name.c_str(), kTrackNamesBytes);
    if (fd < 0)
        return nullptr;
    // The mapping outlives the closed descriptor.
    void* base = ::mmap (nullptr, kTrackNamesBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close (fd);
    return base == MAP_FAILED ? nullptr : static_cast<TrackNameEntry*> (base);
}

// The process-wide mapping, made on first use (never on an audio thread) and kept.
TrackNameEntry* entries()
{
    // A failed open is kept as nullptr and never retried.
    static TrackNameEntry* const base = openEntries();
    return base;
}

int32_t currentOwner (int slot)
{
    Slot* base = Bridge::get();
    // With no bridge region the owner reads as 0, which both callers treat as no slot.
    return base != nullptr ? base[slot].owner.load (std::memory_order_acquire) : 0;
}
} // namespace

std::string trackNamesObjectName()
{
    return std::string (regionName()) + kTrackNamesSuffix;
}

bool publishTrackName (int slot, const std::string& utf8, uint32_t argb)
{
    if (slot < 0 || slot >= kTrackNameSlots)
        return false;
    const int32_t stamp = currentOwner (slot);
    TrackNameEntry* base = entries();
    if (stamp == 0 || base == nullptr)
        return false;

    const std::string text = sanitiseTrackName (utf8.data(), utf8.size(), kTrackNameBytes);
    uint32_t words[kTrackNameWords] {};
    // The zeroed array clears the unused tail, and the sanitised text always fits in it.
    std::memcpy (words, text.data(), text.size());

    TrackNameEntry& e = base[slot];
    // Start from an even count, whatever a writer that died half-way left behind.
    const uint32_t start = (e.sequence.load (std::memory_order_relaxed) + 1u) & ~1u;
    e.sequence.store (start + 1u, std::memory_order_relaxed);
    // Keeps the odd count ahead of the relaxed stores below.
    std::atomic_thread_fence (std::memory_order_release);

    e.ownerStamp.store (stamp, std::memory_order_relaxed);
    e.colour.store (argb, std::memory_order_relaxed);
    e.length.store ((uint32_t) text.size(), std::memory_order_relaxed);
    for (int w = 0; w < kTrackNameWords; ++w)
        e.text[w].store (words[w], std::memory_order_relaxed);

    // A reader that sees this even count both before and after its loads has got one writer's
    // fields.
    e.sequence.store (start + 2u, std::memory_order_release);
    return true;
}

bool readTrackName (int slot, TrackName& out)
{
    out = {};
    if (slot < 0 || slot >= kTrackNameSlots)
        return false;
    const int32_t owner = currentOwner (slot);
    TrackNameEntry* base = entries();
    if (owner == 0 || base == nullptr)
        return false;

    const TrackNameEntry& e = base[slot];
    for (int attempt = 0; attempt < kReadAttempts; ++attempt)
    {
        const uint32_t before = e.sequence.load (std::memory_order_acquire);
        // An odd count means a write is under way, so try again.
        if ((before & 1u) != 0)
            continue;

        const int32_t stamp = e.ownerStamp.load (std::memory_order_relaxed);
        const uint32_t colour = e.colour.load (std::memory_order_relaxed);
        const uint32_t length = e.length.load (std::memory_order_relaxed);
        uint32_t words[kTrackNameWords];
        for (int w = 0; w < kTrackNameWords; ++w)
            words[w] = e.text[w].load (std::memory_order_relaxed);

        // Keeps the second sequence load after the field loads.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (e.sequence.load (std::memory_order_relaxed) != before)
            continue;

        // A settled entry from an earlier claim stays unshown until the new owner publishes.
        if (stamp != owner)
            return false;
        // The writer may be anyone of this user's processes: trust no length and no byte.
        const auto used = length < kTrackNameBytes ? (std::size_t) length : kTrackNameBytes;
        out.text = sanitiseTrackName (reinterpret_cast<const char*> (words), used, kTrackNameBytes);
        out.argb = colour;
        // Empty text with alpha 0 counts as a cleared entry.
        return ! out.text.empty() || (colour >> 24) != 0;
    }
    return false;
}
} // namespace audiobridge
