/*
 * Loads a CLAP bundle the way a host does and hands out its plug-in factory. open() runs dlopen,
 * clap_entry, the version check, init and get_factory in that order, stopping with a message in
 * error at the first failure. The destructor pairs a successful init with deinit.
 */
#include "tools/zqr-render/ClapLibrary.h"

#include <clap/version.h>

#include <dlfcn.h>

namespace zqrrender
{
std::unique_ptr<ClapLibrary> ClapLibrary::open (const juce::File& file, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "plug-in not found: " + file.getFullPathName();
        return nullptr;
    }

    std::unique_ptr<ClapLibrary> lib (new ClapLibrary());
    lib->file = file;
    // RTLD_NOW resolves every symbol at load, so a bundle with unresolved dependencies fails here
    // with dlerror's text.
    lib->handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);

    if (lib->handle == nullptr)
    {
        error = "cannot load plug-in " + file.getFullPathName() + ": " + juce::String (dlerror());
        return nullptr;
    }

    lib->entry = static_cast<const clap_plugin_entry_t*> (dlsym (lib->handle, "clap_entry"));

    if (lib->entry == nullptr)
    {
        error = file.getFileName() + " is not a CLAP plug-in (no clap_entry)";
        return nullptr;
    }

    if (! clap_version_is_compatible (lib->entry->clap_version))
    {
        error = file.getFileName() + " uses an incompatible CLAP version";
        // Clearing entry keeps the destructor from calling deinit when init never ran; a refused
        // init below is handled the same way.
        lib->entry = nullptr;
        return nullptr;
    }

    if (! lib->entry->init (file.getFullPathName().toRawUTF8()))
    {
        error = file.getFileName() + " refused to initialise";
        lib->entry = nullptr;
        return nullptr;
    }

    lib->factory = static_cast<const clap_plugin_factory_t*> (lib->entry->get_factory (CLAP_PLUGIN_FACTORY_ID));

    // entry stays set from here on because init succeeded. A zero count is rejected, so
    // findDescriptor always has an index 0 to fall back to.
    if (lib->factory == nullptr || lib->factory->get_plugin_count (lib->factory) == 0)
    {
        error = file.getFileName() + " offers no plug-in";
        return nullptr;
    }

    return lib;
}

ClapLibrary::~ClapLibrary()
{
    if (entry != nullptr)
        entry->deinit();

    // The bundle stays mapped: a plug-in may still own threads or static destructors that
    // live in its code, and unloading it before process exit buys nothing for a one-shot tool.
}

const clap_plugin_descriptor_t* ClapLibrary::findDescriptor (const juce::String& name) const
{
    const auto count = factory->get_plugin_count (factory);

    for (uint32_t i = 0; i < count; ++i)
        if (auto* d = factory->get_plugin_descriptor (factory, i))
            if (d->name != nullptr && name.equalsIgnoreCase (d->name))
                return d;

    // Used when no name matches: a single-plug-in bundle then works whatever name is asked for.
    return factory->get_plugin_descriptor (factory, 0);
}

juce::File findPluginBundle (const juce::String& bundleName, const juce::File& explicitFolder)
{
    const auto fileName = bundleName + ".clap";

    if (explicitFolder != juce::File())
        return explicitFolder.getChildFile (fileName);

    const juce::File candidates[] = {
        juce::File (ZQR_BUILD_PLUGIN_DIR).getChildFile (fileName),
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".clap").getChildFile (fileName),
    };

    for (auto& f : candidates)
        if (f.existsAsFile())
            return f;

    // Neither candidate exists, so the build-folder path is returned and open() names it as not
    // found.
    return candidates[0];
}
} // namespace zqrrender
