/*
 * Takes one read-only copy of the bridge region's slot headers: opens the shared-memory object,
 * checks its size, maps it for reading, copies each slot's atomics and parameters into a SlotCopy,
 * then unmaps and closes. Every failure returns early with a state and the system's error text,
 * and each path after a successful open closes the descriptor.
 */
#include "RegionSnapshot.h"

#include "bridge/OwnerLiveness.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zqrbridge
{
RegionSnapshot readRegion (const std::string& name)
{
    RegionSnapshot snap;
    const int fd = ::shm_open (name.c_str(), O_RDONLY, 0);
    if (fd < 0)
    {
        const int err = errno;
        // ENOENT means no object of that name; any other failure, such as a permission error,
        // counts as unreadable.
        snap.state = (err == ENOENT) ? RegionState::missing : RegionState::unreadable;
        snap.detail = std::strerror (err);
        return snap;
    }

    struct stat st {};
    if (::fstat (fd, &st) != 0)
    {
        snap.state = RegionState::unreadable;
        snap.detail = std::strerror (errno);
        ::close (fd);
        return snap;
    }
    snap.sizeBytes = (long long) st.st_size;
    // Larger objects are accepted; only the first kRegionBytes are mapped and read.
    if (st.st_size < (off_t) audiobridge::kRegionBytes)
    {
        snap.state = RegionState::tooSmall;
        snap.detail = std::to_string (snap.sizeBytes) + " bytes, expected " + std::to_string (audiobridge::kRegionBytes);
        ::close (fd);
        return snap;
    }

    void* base = ::mmap (nullptr, audiobridge::kRegionBytes, PROT_READ, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
    {
        snap.state = RegionState::unreadable;
        snap.detail = std::strerror (errno);
        ::close (fd);
        return snap;
    }

    const auto* slots = static_cast<const audiobridge::Slot*> (base);
    for (int i = 0; i < audiobridge::kNumSlots; ++i)
    {
        const auto& s = slots[i];
        auto& c = snap.slots[i];
        c.owner = s.owner.load (std::memory_order_acquire);
        // Our claims carry the pid inside their liveness mark; an older build wrote it plainly.
        const int32_t word = s.reserved.load();
        // Negative plain values become 0, meaning not recorded. Free slots and unmarked claims
        // keep the default unknown claimer state.
        c.pid = audiobridge::isLivenessMark (word) ? audiobridge::pidInLivenessMark (word) : std::max (word, 0);
        // A marked claim is alive exactly while its lock is held, in whatever pid namespace.
        if (c.owner != 0 && audiobridge::isLivenessMark (word))
            c.claimer = audiobridge::slotLockIsHeld (fd, i) ? ClaimerState::alive : ClaimerState::gone;
        c.writeEnd = s.writeEnd.load (std::memory_order_acquire);
        c.info = s.info.load();
        std::memcpy (c.params, s.params, sizeof (c.params));
        c.rate = s.rate;
    }
    ::munmap (base, audiobridge::kRegionBytes);
    ::close (fd);
    // The descriptor had to stay open through the loop because the lock test takes it; by now it
    // and the mapping are released.
    snap.state = RegionState::ok;
    return snap;
}
} // namespace zqrbridge
