#include "bridge/AudioBridge.h"

#include "bridge/DeadOwnerSweep.h"
#include "bridge/OwnerLiveness.h"
#include "bridge/OwnerOnlyObject.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audiobridge
{
namespace
{
char regionNameStorage[256] = "/BrisenmoorBridgeV2";

struct Mapping
{
    Slot* base = nullptr;
    int fd = -1; // kept open: claims lock through it and sweeps probe with it
};

// Every page of the region is mapped into this process now, on the thread that opens it: a
// ring page first touched by an audio thread would cost that thread a page fault, a trip into
// the kernel that may allocate. Peers may be writing: the kernel's populate does not change a
// byte, and the fallback's atomic or of 0 does not either.
void mapAllPages (void* base)
{
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23; // Linux 5.14; older kernels refuse it
#endif
    if (::madvise (base, kRegionBytes, MADV_POPULATE_WRITE) == 0)
        return;
    const auto pageBytes = (std::size_t) ::sysconf (_SC_PAGESIZE);
    auto* bytes = static_cast<unsigned char*> (base);
    for (std::size_t at = 0; at < kRegionBytes; at += pageBytes)
        __atomic_fetch_or (reinterpret_cast<uint32_t*> (bytes + at), 0u, __ATOMIC_RELAXED);
}

Mapping openRegion()
{
    Mapping mapping;

    // Owner-only: other local users must neither hear our audio nor write decisions into it.
    const int fd = openOwnerOnlyObject (regionNameStorage, kRegionBytes);
    if (fd < 0)
        return mapping;

    void* base = ::mmap (nullptr, kRegionBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
    {
        ::close (fd);
        return mapping;
    }
    mapping.base = static_cast<Slot*> (base);
    mapping.fd = fd;
    mapAllPages (base);
    return mapping;
}

const Mapping& mapping()
{
    static const Mapping m = openRegion();
    return m;
}

Slot* slotAt (int slot)
{
    if (slot < 0 || slot >= kNumSlots)
        return nullptr;
    Slot* base = Bridge::get();
    return base != nullptr ? base + slot : nullptr;
}

int32_t nextClaimId()
{
    static std::atomic<int32_t> counter { 0 };
    const int32_t c = counter.fetch_add (1) + 1;
    return (int32_t) ((uint32_t) c ^ ((uint32_t) ::getpid() << 16));
}

// This process's claims: the stamp it wrote into each slot it holds (0 for none) and the
// lock that shows the claim is alive. Written by the claiming and releasing threads only.
std::atomic<int32_t> heldStamp[kNumSlots];
std::atomic<int> heldLock[kNumSlots] { -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1 };

// Copies between a block and a ring position, in at most two pieces around the ring's end.
void intoRing (float* ring, int64_t position, const float* from, int count) noexcept
{
    const auto at = (int) (position & kRingMask);
    const int first = std::min (count, kRingSize - at);
    std::memcpy (ring + at, from, sizeof (float) * (size_t) first);
    if (count > first)
        std::memcpy (ring, from + first, sizeof (float) * (size_t) (count - first));
}

void outOfRing (const float* ring, int64_t position, float* to, int count) noexcept
{
    const auto at = (int) (position & kRingMask);
    const int first = std::min (count, kRingSize - at);
    std::memcpy (to, ring + at, sizeof (float) * (size_t) first);
    if (count > first)
        std::memcpy (to + first, ring, sizeof (float) * (size_t) (count - first));
}

bool tryClaim (int index, int32_t stamp)
{
    Slot& s = Bridge::get()[index];
    if (s.owner.load (std::memory_order_relaxed) != 0)
        return false;

    // The lock comes first, so a claim is never marked without it.
    SlotLock lock = lockSlotForClaim (Bridge::descriptor(), index);
    if (lock.busy)
        return false;

    int32_t expected = 0;
    if (! s.owner.compare_exchange_strong (expected, stamp))
    {
        unlockSlot (lock);
        return false;
    }
    s.reserved.store (lock.descriptor >= 0 ? livenessMarkFor ((int32_t) ::getpid()) : 0, std::memory_order_release);
    heldStamp[index].store (stamp);
    heldLock[index].store (lock.descriptor);
    s.writeEnd.store (0, std::memory_order_release);
    for (auto& p : s.params)
        p = 0.0f;
    return true;
}
} // namespace

Slot* Bridge::get()
{
    return mapping().base;
}

int Bridge::descriptor()
{
    return mapping().fd;
}

void setRegionNameForTesting (const char* name)
{
    if (name != nullptr)
    {
        std::strncpy (regionNameStorage, name, sizeof (regionNameStorage) - 1);
        regionNameStorage[sizeof (regionNameStorage) - 1] = '\0';
    }
}

const char* regionName() { return regionNameStorage; }

int claimSlot (int limit)
{
    Slot* base = Bridge::get();
    if (base == nullptr)
        return -1;
    sweepDeadOwners();
    const int32_t stamp = nextClaimId();
    if (limit <= 0)
        return -1;
    const int n = limit < kNumSlots ? limit : kNumSlots;
    for (int i = 0; i < n; ++i)
        if (tryClaim (i, stamp))
            return i;
    return -1;
}

bool claimSlotAt (int slot)
{
    Slot* base = Bridge::get();
    if (base == nullptr || slot < 0 || slot >= kNumSlots)
        return false;
    sweepDeadOwners();
    return tryClaim (slot, nextClaimId());
}

void releaseSlot (int slot)
{
    Slot* s = slotAt (slot);
    if (s == nullptr)
        return;

    // Only a claim this process made, and only while the slot still holds its stamp: a slot
    // that was freed behind our back and claimed by someone else stays theirs.
    const int32_t stamp = heldStamp[slot].exchange (0);
    SlotLock lock;
    lock.descriptor = heldLock[slot].exchange (-1);
    if (stamp == 0)
    {
        unlockSlot (lock);
        return;
    }

    // Mark off before the lock goes, so no sweep ever sees a marked claim without a lock.
    if (s->owner.load() == stamp)
    {
        int32_t mark = livenessMarkFor ((int32_t) ::getpid());
        s->reserved.compare_exchange_strong (mark, 0);
    }
    unlockSlot (lock);
    int32_t expected = stamp;
    s->owner.compare_exchange_strong (expected, 0, std::memory_order_acq_rel);
}

void publish (int slot, int info, const float* a, const float* b, int count, double sampleRate, int64_t position)
{
    if (a == nullptr || b == nullptr || position < 0)
        return;
    Slot* s = slotAt (slot);
    if (s == nullptr)
        return;
    const int n = count < 0 ? 0 : (count > kRingSize ? kRingSize : count);
    intoRing (s->ringA, position, a, n);
    intoRing (s->ringB, position, b, n);
    // The next block lands right after this one, on lines no cache holds yet: ask for them now,
    // so that the next publish does not wait for them.
    for (int ahead = 0; ahead < n; ahead += 16)
    {
        const auto at = (int) ((position + n + ahead) & kRingMask);
        __builtin_prefetch (s->ringA + at, 1);
        __builtin_prefetch (s->ringB + at, 1);
    }
    s->info.store (info, std::memory_order_seq_cst);
    s->rate = (float) sampleRate;
    s->writeEnd.store (position + n, std::memory_order_release);
}

void setSlotParams (int slot, const float* values, int count)
{
    if (values == nullptr)
        return;
    Slot* s = slotAt (slot);
    if (s == nullptr)
        return;
    const int n = count < kNumParams ? count : kNumParams;
    for (int i = 0; i < n; ++i)
        s->params[i] = values[i];
}

bool getSlotInfo (int slot, int* info, float* values, int count)
{
    Slot* s = slotAt (slot);
    if (s == nullptr || s->owner.load() == 0)
        return false;
    if (info != nullptr)
        *info = s->info.load();
    if (values != nullptr)
    {
        const int n = count < kNumParams ? count : kNumParams;
        for (int i = 0; i < n; ++i)
            values[i] = s->params[i];
    }
    return true;
}

void findClaimedSlotParams (const float* out[kNumSlots])
{
    Slot* const base = Bridge::get();
    for (int j = 0; j < kNumSlots; ++j)
        out[j] = base != nullptr && base[j].owner.load() != 0 ? base[j].params : nullptr;
}

bool getSlotWriteEnd (int slot, int64_t* out)
{
    if (out == nullptr)
        return false;
    Slot* s = slotAt (slot);
    if (s == nullptr || s->owner.load() == 0)
        return false;
    *out = s->writeEnd.load (std::memory_order_acquire);
    return true;
}

bool readSlot (int slot, float* a, float* b, int count, int64_t position)
{
    if (a == nullptr || b == nullptr || position < 0)
        return false;
    Slot* s = slotAt (slot);
    if (s == nullptr || s->owner.load() == 0)
        return false;
    const int64_t end = s->writeEnd.load (std::memory_order_acquire);
    if (position + count > end || position < end - kRingSize)
        return false;
    if (count > 0)
    {
        outOfRing (s->ringA, position, a, count);
        outOfRing (s->ringB, position, b, count);
    }
    return true;
}

bool readLatestSlot (int slot, float* a, float* b, int count, int64_t* outEnd)
{
    if (a == nullptr || b == nullptr || count <= 0)
        return false;
    Slot* s = slotAt (slot);
    if (s == nullptr || s->owner.load() == 0)
        return false;
    const int64_t end = s->writeEnd.load (std::memory_order_acquire);
    if (end < count)
        return false;
    const int n = count > kRingSize ? kRingSize : count;
    const int64_t start = end - n;
    outOfRing (s->ringA, start, a, n);
    outOfRing (s->ringB, start, b, n);
    if (outEnd != nullptr)
        *outEnd = end;
    return true;
}
} // namespace audiobridge
