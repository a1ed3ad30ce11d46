#include "bridge/OwnerLiveness.h"

#include "bridge/AudioBridge.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace audiobridge
{
namespace
{
struct flock lockRangeOf (int slot, short type)
{
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = (off_t) ((std::size_t) slot * kSlotBytes + offsetof (Slot, reserved));
    range.l_len = (off_t) sizeof (int32_t);
    range.l_pid = 0; // required for open-file-description locks
    return range;
}
} // namespace

SlotLock lockSlotForClaim (int regionFd, int slot)
{
    SlotLock lock;
    if (regionFd < 0)
        return lock;

    // A lock belongs to an open file description, so each claim needs one of its own: through
    // /proc it reaches the very object this process mapped, even if the name now leads elsewhere.
    char path[64];
    std::snprintf (path, sizeof (path), "/proc/self/fd/%d", regionFd);
    const int fd = ::open (path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return lock;

    struct flock range = lockRangeOf (slot, F_WRLCK);
    if (::fcntl (fd, F_OFD_SETLK, &range) == 0)
    {
        lock.descriptor = fd;
        return lock;
    }
    lock.busy = errno == EAGAIN || errno == EACCES;
    ::close (fd);
    return lock;
}

void unlockSlot (SlotLock& lock)
{
    if (lock.descriptor >= 0)
        ::close (lock.descriptor);
    lock.descriptor = -1;
}

bool slotLockIsHeld (int regionFd, int slot)
{
    if (regionFd < 0)
        return true;
    struct flock range = lockRangeOf (slot, F_WRLCK);
    if (::fcntl (regionFd, F_OFD_GETLK, &range) != 0)
        return true;
    return range.l_type != F_UNLCK;
}
} // namespace audiobridge
