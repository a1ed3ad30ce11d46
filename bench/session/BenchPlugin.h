#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One plug-in instance as the session benchmark drives it, whatever its format: created, set
// and activated on the main thread, then run block by block on the benchmark's thread with a
// playing transport at an advancing timeline position, as a DAW's mixer runs a track.
class BenchPlugin
{
public:
    virtual ~BenchPlugin() = default;
    // One stereo block at `position` (samples). Allocates nothing after the first block.
    virtual void process (const float* const* in, float* const* out, uint32_t frames, int64_t position) = 0;
};

// Plain parameter values by the name the plug-in shows (dB, ratio, percent). Each format takes
// them its own way: CLAP through a parameter flush before activation, LV2 through patch:Set
// messages or control ports, VST3 through the parameter changes of the first block.
using BenchSettings = std::vector<std::pair<std::string, double>>;

// One plug-in file or bundle, loaded once; makes as many instances as a session needs.
class BenchPluginFile
{
public:
    virtual ~BenchPluginFile() = default;
    const std::string& getError() const noexcept { return error; }
    bool ok() const noexcept { return error.empty(); }
    // nullptr (and getError() says why) when the plug-in refuses; names of settings the plug-in
    // does not have are reported once on stderr and skipped.
    virtual std::unique_ptr<BenchPlugin> create (const BenchSettings& settings, double sampleRate, uint32_t block) = 0;

protected:
    std::string error;
    std::vector<std::string> reportedUnknown;
    void reportUnknown (const std::string& plugin, const std::string& name);
};

enum class BenchFormat { clap, lv2, vst3 };
const char* formatName (BenchFormat f);

// pluginName picks the plug-in in a CLAP file holding several; LV2 and VST3 bundles hold one.
std::unique_ptr<BenchPluginFile> openClapFile (const std::string& path, const std::string& pluginName);
std::unique_ptr<BenchPluginFile> openLv2Bundle (const std::string& bundleDir);
std::unique_ptr<BenchPluginFile> openVst3Bundle (const std::string& bundleDir);
std::unique_ptr<BenchPluginFile> openPluginFile (BenchFormat format, const std::string& path, const std::string& pluginName);
