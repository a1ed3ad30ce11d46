/*
 * Gives the adapter test build a static CLAP descriptor with a null-terminated feature list, and
 * hands JUCE a new AdapterTestProcessor through its factory function.
 */
#include "plugin/clap/ClapDescriptor.h"
#include "tests/plugin/adapter/AdapterTestProcessor.h"

namespace zqrclap
{

const clap_plugin_descriptor_t& pluginDescriptor()
{
    static const char* features[] = { "audio-effect", nullptr };
    static const clap_plugin_descriptor_t descriptor {
        kDeclaredClapVersion, "com.corvanth.zqr.adaptertest", "Adapter Test", "Corvanth",
        "", "", "", "0.0.1", "Adapter Test", features,
    };
    return descriptor;
}

}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new AdapterTestProcessor();
}
