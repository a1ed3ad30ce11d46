/*
 * Format-independent helpers for the plug-in loaders: a once-per-name note for settings a plug-in
 * lacks, display names for the formats, and a dispatch that opens a file with its format's loader.
 */
#include "bench/session/BenchPlugin.h"

#include <algorithm>
#include <cstdio>

// Keeps a list of names already noted, so creating many instances with the same settings prints
// one line per missing name.
void BenchPluginFile::reportUnknown (const std::string& plugin, const std::string& name)
{
    if (std::find (reportedUnknown.begin(), reportedUnknown.end(), name) != reportedUnknown.end())
        return;
    reportedUnknown.push_back (name);
    std::fprintf (stderr, "note: %s has no parameter \"%s\"\n", plugin.c_str(), name.c_str());
}

const char* formatName (BenchFormat f)
{
    switch (f)
    {
        case BenchFormat::clap: return "CLAP";
        case BenchFormat::lv2: return "LV2";
        case BenchFormat::vst3: return "VST3";
    }
    return "?";
}

// Only the CLAP loader uses pluginName; LV2 and VST3 bundles are opened as they are.
std::unique_ptr<BenchPluginFile> openPluginFile (BenchFormat format, const std::string& path, const std::string& pluginName)
{
    switch (format)
    {
        case BenchFormat::clap: return openClapFile (path, pluginName);
        case BenchFormat::lv2: return openLv2Bundle (path);
        case BenchFormat::vst3: return openVst3Bundle (path);
    }
    return nullptr;
}
