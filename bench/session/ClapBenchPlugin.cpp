// CLAP instances for the session benchmark, through the repository's CLAP host library.
#include "bench/session/BenchPlugin.h"

#include "tools/clap-host/ClapLibrary.h"
#include "tools/clap-host/Host.h"
#include "tools/clap-host/PluginInstance.h"
#include "tools/clap-host/Transport.h"

namespace
{
// Owns a host and the instance created against it; each process call points the main ports at the
// session's buffers and passes a playing transport at that position.
class ClapBenchPlugin final : public BenchPlugin
{
public:
    ClapBenchPlugin (std::unique_ptr<claphost::Host> h, std::unique_ptr<claphost::PluginInstance> i, double sampleRate,
                     uint32_t block)
        : host (std::move (h)), instance (std::move (i)), rate (sampleRate)
    {
        // Port buffers are laid out once, sized to the block the instance was activated with.
        connectPorts (block);
    }

    void process (const float* const* in, float* const* out, uint32_t frames, int64_t position) override
    {
        // Only the first port's first two channels take the caller's buffers; other ports and
        // channels, and a first port with fewer than two channels, stay on their zeroed spare
        // buffers.
        if (! inChannels.empty() && inChannels[0].size() >= 2)
        {
            inChannels[0][0] = const_cast<float*> (in[0]);
            inChannels[0][1] = const_cast<float*> (in[1]);
        }
        if (! outChannels.empty() && outChannels[0].size() >= 2)
        {
            outChannels[0][0] = out[0];
            outChannels[0][1] = out[1];
        }
        // The transport lives on this stack frame and p only points to it, so it must stay in
        // scope until the process call returns.
        const auto transport = claphost::playingTransport (position, rate);
        clap_process_t p {};
        p.steady_time = position;
        p.frames_count = frames;
        p.transport = &transport;
        p.audio_inputs = inPorts.data();
        p.audio_outputs = outPorts.data();
        p.audio_inputs_count = (uint32_t) inPorts.size();
        p.audio_outputs_count = (uint32_t) outPorts.size();
        // No parameter events reach the plug-in while processing, since its settings went in
        // before activation, and whatever events it sends are dropped.
        p.in_events = claphost::emptyInputEvents();
        p.out_events = claphost::discardingOutputEvents();
        instance->process (p);
    }

private:
    // Every port the plug-in declares gets buffers (a side-chain input hears silence); the
    // main ports' first two channels are pointed at the session's buffers block by block.
    void connectPorts (uint32_t block)
    {
        // Without the audio-ports extension, one stereo input and one stereo output are assumed.
        const auto* ports = instance->ext<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
        spare.reserve (64);
        for (const bool input : { true, false })
        {
            const uint32_t count = ports != nullptr ? ports->count (instance->plugin, input) : 1;
            auto& channels = input ? inChannels : outChannels;
            for (uint32_t i = 0; i < count; ++i)
            {
                clap_audio_port_info_t info {};
                // Two channels unless the plug-in's port info says otherwise.
                info.channel_count = 2;
                if (ports != nullptr)
                    ports->get (instance->plugin, i, input, &info);
                std::vector<float*> pointers;
                for (uint32_t c = 0; c < info.channel_count; ++c)
                {
                    // Each channel gets its own zeroed buffer of block samples; side-chains and
                    // extra channels keep reading these.
                    spare.emplace_back (block, 0.0f);
                    pointers.push_back (spare.back().data());
                }
                channels.push_back (pointers);
            }
        }
        // The CLAP buffers point at the channel lists, so process's pointer swaps in inChannels
        // and outChannels reach the plug-in without rebuilding these.
        for (const bool input : { true, false })
        {
            auto& channels = input ? inChannels : outChannels;
            auto& buffers = input ? inPorts : outPorts;
            for (auto& pointers : channels)
            {
                clap_audio_buffer_t b {};
                b.data32 = pointers.data();
                b.channel_count = (uint32_t) pointers.size();
                buffers.push_back (b);
            }
        }
    }

    // Declared before instance, so it is destroyed after it.
    std::unique_ptr<claphost::Host> host;
    std::unique_ptr<claphost::PluginInstance> instance;
    double rate;
    // Backing storage for every channel; process only changes which pointers the channel lists
    // hold, never these vectors.
    std::vector<std::vector<float>> spare;
    std::vector<std::vector<float*>> inChannels, outChannels;
    std::vector<clap_audio_buffer_t> inPorts, outPorts;
};

// One loaded CLAP library; each create makes a fresh host and instance of the named plug-in,
// configured and activated.
class ClapBenchFile final : public BenchPluginFile
{
public:
    ClapBenchFile (const std::string& path, const std::string& name) : library (path), pluginName (name)
    {
        // A failed load sets error, so ok() turns false.
        if (! library.ok())
            error = library.error;
    }

    std::unique_ptr<BenchPlugin> create (const BenchSettings& settings, double sampleRate, uint32_t block) override
    {
        claphost::HostOptions quiet;
        quiet.timers = quiet.fds = quiet.gui = false;
        const auto* desc = library.findDescriptor (pluginName);
        // Each host gets its own name from the plug-in name and a running count, "ZQR Send 3" for
        // the third create on this file.
        auto host = std::make_unique<claphost::Host> (quiet, pluginName + " " + std::to_string (++created));
        // A name with no descriptor in the library passes a null id.
        auto instance = std::make_unique<claphost::PluginInstance> (library, *host, desc != nullptr ? desc->id : nullptr);
        if (! instance->ok())
        {
            error = "cannot create " + pluginName + " from " + library.path;
            return nullptr;
        }
        claphost::InputEvents values;
        for (auto& [name, value] : settings)
        {
            // Settings are matched by the parameter name the plug-in shows; unknown names are
            // noted once and skipped.
            const auto id = instance->idOf (name);
            if (id == CLAP_INVALID_ID)
                reportUnknown (pluginName, name);
            else
                values.addParamValue (id, value);
        }
        // Settings go in through a flush while the instance is still inactive, before activate and
        // startProcessing.
        instance->flush (&values, nullptr);
        if (! instance->activate (sampleRate, block) || ! instance->startProcessing())
        {
            error = pluginName + " refused to activate or start processing";
            return nullptr;
        }
        // Host and instance move into the benchmark plug-in, which keeps both for its life.
        return std::make_unique<ClapBenchPlugin> (std::move (host), std::move (instance), sampleRate, block);
    }

private:
    claphost::ClapLibrary library;
    std::string pluginName;
    // Counts create calls, failed ones included, for the host names.
    int created = 0;
};
} // namespace

std::unique_ptr<BenchPluginFile> openClapFile (const std::string& path, const std::string& pluginName)
{
    return std::make_unique<ClapBenchFile> (path, pluginName);
}
