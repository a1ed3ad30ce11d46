#pragma once

// A small LV2 host for tests, on the raw C interface: URID map, the options and bounded
// block length JUCE's client needs, audio and atom ports, time:Position and patch:Set events
// in the control sequence, the state interface, and the bundle's TTL read for parameters.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zqrtest
{
    struct Lv2ParamInfo
    {
        std::string id, label;
        double minimum = 0.0, maximum = 0.0, defaultValue = 0.0;
        std::string unit;                        // the units: name, e.g. "db"; empty when none
        std::vector<std::string> scaleLabels;   // for discrete parameters
        std::vector<double> scaleValues;        // the value each label stands for
    };

    // What a bundle's TTL files say.
    struct Lv2Bundle
    {
        explicit Lv2Bundle (const std::string& bundleDir);
        std::string uri, name, binary, manifest, dsp;
        std::vector<Lv2ParamInfo> params;
        const Lv2ParamInfo* find (const std::string& label) const;
    };

    class Lv2Instance
    {
    public:
        // positionEveryBlock: send time:Position with every block, as many hosts do;
        // otherwise only when the position jumps or the transport starts or stops, all the
        // LV2 time extension asks of a host. nominalBlock > 0 also names the block the host
        // usually runs, as hosts that announce a larger maximum do.
        Lv2Instance (const std::string& bundleDir, double sampleRate, int32_t maxBlock, bool positionEveryBlock,
                     int32_t nominalBlock = 0);
        ~Lv2Instance();

        bool ok() const { return handle != nullptr; }
        std::string error;
        std::string uri() const;

        void process (const float* const* in, float* const* out, uint32_t frames, int64_t position, bool playing,
                      const std::vector<std::pair<std::string, float>>& paramChanges = {});
        float latency() const { return latencyPort; }
        // The host's bypass (the lv2:enabled port), as Ardour's bypass button drives it.
        void setEnabled (bool on) { enabled = on ? 1.0f : 0.0f; }

        // A new engine block length through the plug-in's options interface, as Ardour tells an
        // open session's plug-ins; false when the plug-in has no such interface or refuses.
        bool setBlockLength (int32_t nominal, int32_t maximum);
        // What the options interface says the block lengths are (0: not answered).
        std::pair<int32_t, int32_t> blockLength();

        // Connects the control port the bundle declares for parameter `id` to `value`, which
        // the host owns from then on; false when there is no such port.
        bool connectParameterPort (const std::string& id, float* value);

        // Asks for every parameter's value (patch:Get) with the next block.
        void askForAllValues() { pendingGet = true; }

        // The parameter changes (ID, plain value) the plug-in reported in the last block.
        std::vector<std::pair<std::string, float>> outputParameterChanges();

        // The state the plug-in stores, by key URI.
        std::map<std::string, std::string> saveState();
        bool loadState (const std::map<std::string, std::string>& state);

        uint32_t map (const std::string& uri);

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
        void* handle = nullptr;
        float latencyPort = -1.0f, freewheel = 0.0f, enabled = 1.0f;
        bool everyBlock;
        bool sentPosition = false;
        bool pendingGet = false;
        int64_t expectedPosition = 0;
        bool wasPlaying = false;
    };
}
