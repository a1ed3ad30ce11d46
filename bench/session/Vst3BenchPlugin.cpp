// VST3 instances for the session benchmark, through the repository's VST3 host (the SDK's
// hosting interfaces).
#include "bench/session/BenchPlugin.h"

#include "tools/vst3-host/Vst3TestHost.h"

#include <cstdio>

namespace
{
class Vst3BenchPlugin final : public BenchPlugin
{
public:
    // Takes ownership of the instance; firstChanges holds (parameter id, normalized value) pairs,
    // which reach the plug-in with the first processed block.
    Vst3BenchPlugin (std::unique_ptr<zqrtest::Vst3Instance> i, std::vector<std::pair<uint32_t, double>> firstChanges)
        : instance (std::move (i)), pending (std::move (firstChanges))
    {
    }

    void process (const float* const* in, float* const* out, uint32_t frames, int64_t position) override
    {
        // Only the first block carries changes: once pending is cleared, every later block takes
        // this path and passes none.
        if (pending.empty())
        {
            instance->process (in, out, (int32_t) frames, position, true);
            return;
        }
        instance->process (in, out, (int32_t) frames, position, true, pending);
        // Clearing here makes the settings apply exactly once; with two settings, the first block
        // delivers both pairs and no later block repeats them.
        pending.clear();
    }

private:
    std::unique_ptr<zqrtest::Vst3Instance> instance;
    std::vector<std::pair<uint32_t, double>> pending; // parameter changes for the first block
};

class Vst3BenchFile final : public BenchPluginFile
{
public:
    // Loads the bundle at once; a failed load leaves the file in place with its reason in error,
    // falling back to a generic message when the module gives none.
    explicit Vst3BenchFile (const std::string& bundle) : module (bundle), path (bundle)
    {
        if (! module.ok())
            error = module.error.empty() ? "cannot load " + bundle : module.error;
    }

    std::unique_ptr<BenchPlugin> create (const BenchSettings& settings, double sampleRate, uint32_t block) override
    {
        // Each call makes a fresh instance from the one module loaded in the constructor.
        auto instance = std::make_unique<zqrtest::Vst3Instance> (module);
        if (! instance->ok())
        {
            error = path + ": " + instance->error;
            return nullptr;
        }
        // The controller reads each value from its text, so that plain values need no
        // knowledge of a parameter's range or curve.
        std::vector<std::pair<uint32_t, double>> changes;
        for (auto& [name, value] : settings)
        {
            // UINT32_MAX marks a name the plug-in does not have: it is reported and skipped, and
            // the instance is still created without it.
            const auto id = instance->idOf (name);
            double normalized = 0.0;
            char text[32];
            // "%g" gives the shortest plain form, e.g. 0.5 becomes "0.5" and 0.00001 becomes
            // "1e-05", well within 32 bytes.
            std::snprintf (text, sizeof (text), "%g", value);
            if (id == UINT32_MAX || ! instance->normalizedFromText (id, text, normalized))
                reportUnknown (path, name);
            else
                changes.emplace_back (id, normalized);
        }
        if (! instance->activate (sampleRate, (int32_t) block))
        {
            error = path + " refused to activate";
            return nullptr;
        }
        return std::make_unique<Vst3BenchPlugin> (std::move (instance), std::move (changes));
    }

private:
    zqrtest::Vst3Module module;
    std::string path;
};
} // namespace

// Always returns an object, even when loading fails; its error carries the reason.
std::unique_ptr<BenchPluginFile> openVst3Bundle (const std::string& bundleDir)
{
    return std::make_unique<Vst3BenchFile> (bundleDir);
}
