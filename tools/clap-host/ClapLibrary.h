#pragma once

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <string>

namespace claphost
{
// One loaded CLAP bundle, loaded as a DAW loads it (dlopen, clap_entry, init, factory).
// The bundle stays mapped until the process ends: the plug-ins keep process-wide objects
// and threads whose code must outlive any unload.
class ClapLibrary
{
public:
    explicit ClapLibrary (const std::string& path);
    ~ClapLibrary();

    ClapLibrary (const ClapLibrary&) = delete;
    ClapLibrary& operator= (const ClapLibrary&) = delete;

    bool ok() const noexcept { return factory != nullptr; }

    // The descriptor whose name matches (case-insensitive), else the first one; nullptr when
    // the bundle offers none.
    const clap_plugin_descriptor_t* findDescriptor (const std::string& name) const;

    std::string path;
    std::string error;   // why ok() is false
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};
} // namespace claphost
