#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// The audio bridge: one named shared-memory region of 16 slots through which every
// Send and Sum instance on the machine exchanges audio, decisions and settings.
// One writer per slot (its owner's audio thread), any number of readers, no locks.
namespace audiobridge
{
constexpr const char* kRegionName = "/BrisenmoorBridgeV2";
constexpr int kNumSlots = 16;
constexpr int kGlobalSlot = 15;
constexpr int kRingSize = 65536;
constexpr int kRingMask = kRingSize - 1;
constexpr int kNumParams = 16;

struct Slot
{
    std::atomic<int32_t> owner;   // 0 = free, else the claimer's stamp
    // Not read by peers. Our claims write a liveness mark here (bridge/OwnerLiveness.h);
    // other builds leave 0 or a plain process id. Atomic: sweepers read it while claimers write.
    std::atomic<int32_t> reserved;
    std::atomic<int64_t> writeEnd;
    std::atomic<int32_t> info;
    float params[kNumParams];
    float rate;
    float ringA[kRingSize];
    float ringB[kRingSize];
};

static_assert (std::atomic<int32_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free,
               "the bridge needs lock-free atomics that live inside the shared region");
static_assert (sizeof (std::atomic<int32_t>) == 4 && sizeof (std::atomic<int64_t>) == 8, "atomic sizes");
static_assert (offsetof (Slot, owner) == 0, "owner offset");
static_assert (offsetof (Slot, reserved) == 4, "reserved offset");
static_assert (offsetof (Slot, writeEnd) == 8, "writeEnd offset");
static_assert (offsetof (Slot, info) == 16, "info offset");
static_assert (offsetof (Slot, params) == 20, "params offset");
static_assert (offsetof (Slot, rate) == 84, "rate offset");
static_assert (offsetof (Slot, ringA) == 88, "ringA offset");
static_assert (offsetof (Slot, ringB) == 262232, "ringB offset");
static_assert (sizeof (Slot) == 524376, "slot size");

constexpr std::size_t kSlotBytes = sizeof (Slot);
constexpr std::size_t kRegionBytes = kSlotBytes * kNumSlots;
static_assert (kRegionBytes == 8390016, "region size");

// The process-wide mapping, opened once on first use and kept until the process ends.
class Bridge
{
public:
    // Base address of the mapped region, or nullptr when it could not be created or mapped.
    static Slot* get();

    // Descriptor of the mapped region, kept open for the claims' liveness locks; -1 without a mapping.
    static int descriptor();
};

int claimSlot (int limit);
bool claimSlotAt (int slot);
// Frees `slot` only if this process claimed it and it still holds that claim's stamp.
void releaseSlot (int slot);
void publish (int slot, int info, const float* a, const float* b, int count, double sampleRate, int64_t position);
void setSlotParams (int slot, const float* values, int count);
bool getSlotInfo (int slot, int* info, float* values, int count);
// Every slot's params, read in place: out[j] is nullptr for a free slot (every one without a
// region). For scans that need a few words of every slot in every block and would otherwise
// copy all sixteen. As with getSlotInfo, the owners may change them while they are read.
void findClaimedSlotParams (const float* out[kNumSlots]);
bool getSlotWriteEnd (int slot, int64_t* out);
bool readSlot (int slot, float* a, float* b, int count, int64_t position);
bool readLatestSlot (int slot, float* a, float* b, int count, int64_t* outEnd);

// Test seam: the region name used by this process. Must be called before the first
// bridge operation; later calls have no effect on the mapping already made.
void setRegionNameForTesting (const char* name);
const char* regionName();
} // namespace audiobridge
