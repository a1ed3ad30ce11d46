#include "tools/zqr-render/PluginBundleSearch.h"

namespace zqrrender
{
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

    return candidates[0];
}
} // namespace zqrrender
