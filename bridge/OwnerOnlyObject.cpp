/*
 * Opens a shared-memory object for this user alone, returning a descriptor only when this user
 * owns it and it holds at least `bytes`.
 */
#include "bridge/OwnerOnlyObject.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace audiobridge
{
int openOwnerOnlyObject (const char* name, std::size_t bytes)
{
    const int fd = ::shm_open (name, O_RDWR | O_CREAT, 0600);
    if (fd < 0)
        return -1;

    struct stat owner {};
    if (::fstat (fd, &owner) != 0 || owner.st_uid != ::geteuid())
    {
        ::close (fd);
        return -1;
    }
    if ((owner.st_mode & 077) != 0)
        (void) ::fchmod (fd, 0600);

    if (owner.st_size < (off_t) bytes)
        (void) ::ftruncate (fd, (off_t) bytes);

    // Stat again, because the ftruncate result is ignored and only the size now on file decides.
    struct stat st {};
    if (::fstat (fd, &st) != 0 || st.st_size < (off_t) bytes)
    {
        ::close (fd);
        return -1;
    }
    return fd;
}
} // namespace audiobridge
