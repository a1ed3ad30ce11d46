#include "prefs/ZQRKeepLoaded.h"

#include <dlfcn.h>
#include <link.h>

namespace zqrupdate
{
bool keepThisLibraryLoaded()
{
    Dl_info info {};
    struct link_map* self = nullptr;
    if (::dladdr1 (reinterpret_cast<void*> (&keepThisLibraryLoaded), &info, reinterpret_cast<void**> (&self), RTLD_DL_LINKMAP) == 0
        || self == nullptr)
        return false;

    struct link_map* program = nullptr;
    if (void* main = ::dlopen (nullptr, RTLD_LAZY))
    {
        ::dlinfo (main, RTLD_DI_LINKMAP, &program);
        ::dlclose (main);
    }
    if (self == program)
        return true;

    // Marking the loaded object "no delete" outlives this handle and every dlclose of the host.
    void* pinned = ::dlopen (self->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    if (pinned == nullptr)
        return false;
    ::dlclose (pinned);
    return true;
}
} // namespace zqrupdate
