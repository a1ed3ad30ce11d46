// The shared object's one exported symbol and its plug-in factory. Compiled into each
// deliverable, which supplies the descriptor and createPluginFilter().

#include "plugin/clap/ClapDescriptor.h"
#include "plugin/clap/ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>
#include <memory>

namespace
{
    // Each shared object carries one plug-in, so only index 0 has a descriptor.
    uint32_t CLAP_ABI pluginCount (const clap_plugin_factory_t*) { return 1; }

    const clap_plugin_descriptor_t* CLAP_ABI pluginDescriptorAt (const clap_plugin_factory_t*, uint32_t index)
    {
        return index == 0 ? &zqrclap::pluginDescriptor() : nullptr;
    }

    const clap_plugin_t* CLAP_ABI createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId)
    {
        const auto& descriptor = zqrclap::pluginDescriptor();

        // Refuses ids other than this deliverable's and hosts whose CLAP version is not
        // compatible.
        if (host == nullptr || pluginId == nullptr || std::strcmp (pluginId, descriptor.id) != 0
            || ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        auto instance = std::make_unique<zqrclap::ClapPlugin> (host, descriptor);
        // If the wrapper made no processor, the unique_ptr frees the wrapper and the host gets
        // null.
        if (! instance->hasProcessor())
            return nullptr;
        // Ownership leaves the unique_ptr; the object lives on behind the clap_plugin_t given to
        // the host.
        return instance.release()->clapPlugin();
    }

    const clap_plugin_factory_t factory { pluginCount, pluginDescriptorAt, createPlugin };

    bool CLAP_ABI entryInit (const char*) { return true; }
    void CLAP_ABI entryDeinit() {}

    const void* CLAP_ABI entryGetFactory (const char* factoryId)
    {
        // Only the plug-in factory is offered; any other factory id, or null, gets null.
        return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    }
}

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    zqrclap::kDeclaredClapVersion, entryInit, entryDeinit, entryGetFactory
};
