#pragma once

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <juce_core/juce_core.h>

#include <memory>

namespace zqrrender
{
// One loaded CLAP bundle: its entry point, initialised once, and its plug-in factory.
class ClapLibrary
{
public:
    // Loads the bundle exactly as a DAW does (dlopen, clap_entry, init, factory).
    // Returns nullptr and fills `error` when the file is not a usable CLAP.
    static std::unique_ptr<ClapLibrary> open (const juce::File& file, juce::String& error);

    ~ClapLibrary();

    const clap_plugin_factory_t* getFactory() const noexcept { return factory; }
    const juce::File& getFile() const noexcept { return file; }

    // The descriptor whose name matches (case-insensitive), else the first one.
    const clap_plugin_descriptor_t* findDescriptor (const juce::String& name) const;

private:
    ClapLibrary() = default;

    juce::File file;
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

// Where the tool looks for "<name>.clap": an explicit folder, else the build's plug-in
// folder and then ~/.clap. Returns a non-existent file when none has it.
juce::File findPluginBundle (const juce::String& bundleName, const juce::File& explicitFolder);
} // namespace zqrrender
