// What the "ZQR Send" shared object declares to hosts, and its processor.

#include "plugin/KeepResourceTable.h"
#include "plugin/PluginIdentity.h"
#include "plugin/clap/ClapDescriptor.h"
#include "prefs/ZQRUpdateCheck.h"
#include "send/editor/ZQRSendPluginProcessor.h"

namespace zqrclap
{

const clap_plugin_descriptor_t& pluginDescriptor()
{
    static const char* features[] = { "audio-effect", "compressor", nullptr };
    static const auto id = juce::String (zqrplugin::kIdPrefix) + ".zqr.send";
    static const clap_plugin_descriptor_t descriptor {
        kDeclaredClapVersion,
        id.toRawUTF8(),
        "ZQR Send",
        zqrplugin::kVendor,
        "", "", "",
        zqrplugin::kVersion,
        "ZQR Send",
        features,
    };
    return descriptor;
}

}

// A Send never contacts the update server; it only shows what a Sum has cached.
bool zqrupdate::updateCheckEnabledInThisBuild()
{
    return false;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZQRSendPluginProcessor();
}
