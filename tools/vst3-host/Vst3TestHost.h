#pragma once

// A small VST3 host for tests, on the raw SDK interfaces: loads a bundle, creates the
// component and its controller the way DAWs do, processes stereo blocks with a process
// context, sends parameter changes, saves and restores state.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zqrtest
{
    struct Vst3ClassInfo
    {
        std::string name, vendor, version, category, subCategories;
        uint8_t cid[16] {};
    };

    struct Vst3ParamInfo
    {
        uint32_t id = 0;
        std::string title, units;
        int32_t stepCount = 0;
        double defaultNormalized = 0.0;
        int32_t flags = 0;
    };

    class Vst3Module
    {
    public:
        // bundle: the .vst3 folder.
        explicit Vst3Module (const std::string& bundle);
        ~Vst3Module();

        bool ok() const { return factory != nullptr; }
        std::string error;
        std::string factoryVendor;
        std::vector<Vst3ClassInfo> classes;
        void* factory = nullptr;   // Steinberg::IPluginFactory*

    private:
        void* handle = nullptr;
    };

    class Vst3Instance
    {
    public:
        explicit Vst3Instance (Vst3Module& module);
        ~Vst3Instance();

        bool ok() const { return impl != nullptr; }
        std::string error;

        std::vector<Vst3ParamInfo> params() const;
        uint32_t idOf (const std::string& title) const;   // UINT32_MAX when unknown
        std::string text (uint32_t id, double normalized) const;
        double normalized (uint32_t id) const;
        // The normalised value the controller reads from a text such as "-30"; false when it
        // does not read it.
        bool normalizedFromText (uint32_t id, const std::string& text, double& normalized) const;

        // startProcessing false: active but never told to start, as some hosts leave it.
        bool activate (double sampleRate, int32_t maxBlock, bool startProcessing = true);
        void deactivate();
        uint32_t latency() const;

        // One stereo block at a timeline position, playing; parameter changes (normalised)
        // are applied at the block's first sample.
        bool process (const float* const* in, float* const* out, int32_t frames, int64_t position, bool playing,
                      const std::vector<std::pair<uint32_t, double>>& changes = {});
        // One stereo block with no process context at all: a host without a transport.
        bool processWithoutContext (const float* const* in, float* const* out, int32_t frames);

        // A host's own write of a parameter's value through the edit controller (as hosts write
        // every parameter back after restoring a session); false when the controller refuses it.
        bool setControllerValue (uint32_t id, double normalized);

        bool saveState (std::vector<uint8_t>& bytes) const;
        bool loadState (const std::vector<uint8_t>& bytes);

        // Tells the plug-in its channel's name (UTF-8) and ARGB colour through the
        // channel-context interface, as DAWs do; false when its controller does not listen.
        bool setChannelContext (const std::string& name, uint32_t argb);

        void* editController() const;   // Steinberg::Vst::IEditController*, for editor hosts

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
}
