/*
 * Locates a plug-in bundle by name, either in a folder the caller names or by probing a fixed list
 * of folders in order.
 */
#include "tools/zqr-render/PluginBundleSearch.h"

namespace zqrrender
{
// The first entry turns <prefix>/bin into <prefix>/lib/clap through the executable's parent
// folder.
juce::Array<juce::File> pluginSearchFolders (const juce::File& executable)
{
    // An installed tool takes the plug-ins installed with it, even when a build tree exists.
    return { executable.getParentDirectory().getSiblingFile ("lib").getChildFile ("clap"),
             juce::File (ZQR_BUILD_PLUGIN_DIR),
             juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".clap"),
             juce::File ("/usr/lib/clap"),
             juce::File ("/usr/local/lib/clap") };
}

juce::File findPluginBundle (const juce::String& bundleName, const juce::File& explicitFolder)
{
    const auto fileName = bundleName + ".clap";

    // A default File means no folder was given; a given folder's path is returned without checking
    // that the bundle exists.
    if (explicitFolder != juce::File())
        return explicitFolder.getChildFile (fileName);

    const auto folders = pluginSearchFolders (juce::File::getSpecialLocation (juce::File::currentExecutableFile));

    for (auto& folder : folders)
        if (folder.getChildFile (fileName).existsAsFile())
            return folder.getChildFile (fileName);

    // When no folder has the bundle, the path returned is in the build's plug-in folder, the
    // second entry.
    return folders[1].getChildFile (fileName);
}
} // namespace zqrrender
