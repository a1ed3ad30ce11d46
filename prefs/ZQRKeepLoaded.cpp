#include "prefs/ZQRKeepLoaded.h"

#include <dlfcn.h>
#include <link.h>

namespace zqrupdate
{
LibraryHold holdThisLibrary()
{
    LibraryHold hold;
    Dl_info info {};
    struct link_map* self = nullptr;
    if (::dladdr1 (reinterpret_cast<void*> (&holdThisLibrary), &info, reinterpret_cast<void**> (&self), RTLD_DL_LINKMAP) == 0
        || self == nullptr)
        return hold;

    struct link_map* program = nullptr;
    if (void* main = ::dlopen (nullptr, RTLD_LAZY))
    {
        ::dlinfo (main, RTLD_DI_LINKMAP, &program);
        ::dlclose (main);
    }
    if (self == program)
    {
        hold.assured = true;
        return hold;
    }

    // One more reference to the object already loaded: no host's dlclose can unload it
    // while this one is kept.
    hold.handle = ::dlopen (self->l_name, RTLD_LAZY | RTLD_NOLOAD);
    hold.assured = hold.handle != nullptr;
    return hold;
}

void releaseLibraryHold (LibraryHold& hold)
{
    if (hold.handle != nullptr)
        ::dlclose (hold.handle);
    hold = {};
}
} // namespace zqrupdate
