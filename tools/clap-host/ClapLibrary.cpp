/*
 * Loads a CLAP bundle in steps: stat the path, dlopen it, look up clap_entry, check the version,
 * call init, then fetch the plug-in factory. A failed step writes error and returns early, leaving
 * factory null so ok() is false. entry is reset when the version check or init fails, so the
 * destructor calls deinit only after a successful init. findDescriptor then searches the factory
 * by name.
 */
#include "tools/clap-host/ClapLibrary.h"

#include <clap/version.h>

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

namespace claphost
{
ClapLibrary::ClapLibrary (const std::string& bundlePath) : path (bundlePath)
{
    struct stat st {};
    // Only a regular file passes, so a missing path or a directory stops here, before dlopen.
    if (::stat (path.c_str(), &st) != 0 || ! S_ISREG (st.st_mode))
    {
        error = "plug-in not found: " + path;
        return;
    }

    // NODELETE: unmapping on dlclose would pull the code from under the plug-in's
    // process-wide objects and make them look leaked to the leak checker.
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr)
    {
        const char* why = dlerror();
        error = "cannot load plug-in " + path + ": " + (why != nullptr ? why : "unknown error");
        return;
    }

    entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));
    if (entry == nullptr)
    {
        error = path + " is not a CLAP plug-in (no clap_entry)";
        return;
    }
    if (! clap_version_is_compatible (entry->clap_version))
    {
        error = path + " uses an incompatible CLAP version";
        entry = nullptr;
        return;
    }
    if (! entry->init (path.c_str()))
    {
        error = path + " refused to initialise";
        entry = nullptr;
        return;
    }

    factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    // A factory that offers no plug-ins counts as failure; entry stays set, so deinit still runs.
    if (factory == nullptr || factory->get_plugin_count (factory) == 0)
    {
        error = path + " offers no plug-in";
        factory = nullptr;
    }
}

ClapLibrary::~ClapLibrary()
{
    if (entry != nullptr)
        entry->deinit();
    if (handle != nullptr)
        dlclose (handle);
}

const clap_plugin_descriptor_t* ClapLibrary::findDescriptor (const std::string& name) const
{
    if (factory == nullptr)
        return nullptr;

    const auto count = factory->get_plugin_count (factory);
    for (uint32_t i = 0; i < count; ++i)
        if (auto* d = factory->get_plugin_descriptor (factory, i))
            if (d->name != nullptr && ::strcasecmp (name.c_str(), d->name) == 0)
                return d;

    // With no name match the first descriptor is returned.
    return count > 0 ? factory->get_plugin_descriptor (factory, 0) : nullptr;
}
} // namespace claphost
