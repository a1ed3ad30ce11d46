// What the "ZQR Sum" shared object declares to hosts, and its processor.

#include "plugin/KeepResourceTable.h"
#include "plugin/PluginIdentity.h"
#include "plugin/clap/ClapDescriptor.h"
#include "sum/editor/ZQRSumPluginProcessor.h"

namespace zqrclap
{

// Built once on first call and returned by reference, so the pointers inside stay valid for the
// life of the process.
const clap_plugin_descriptor_t& pluginDescriptor()
{
    // The null entry ends the feature list.
    static const char* features[] = { "audio-effect", "compressor", "utility", nullptr };
    // Static, so the pointer that toRawUTF8 places in the descriptor stays valid.
    static const auto id = juce::String (zqrplugin::kIdPrefix) + ".zqr.sum";
    static const clap_plugin_descriptor_t descriptor {
        kDeclaredClapVersion,
        id.toRawUTF8(),
        "ZQR Sum",
        zqrplugin::kVendor,
        "", "", "",
        zqrplugin::kVersion,
        "ZQR Sum",
        features,
    };
    return descriptor;
}

}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZQRSumPluginProcessor();
}
