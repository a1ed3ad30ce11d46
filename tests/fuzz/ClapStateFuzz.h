#pragma once

// Loading a saved state must never crash a host or leave the plug-in unusable, whether the
// bytes reach the processor directly or through the CLAP state extension from a stream that
// hands them over a few at a time, or fails part-way. The plug-in is built into the fuzz
// target itself (its entry and descriptor sources), so every layer is instrumented.
//
// Input: flags byte (bit 0: straight to the processor), chunk byte (bytes per read, 255 =
// all at once), failure byte (below 32: the stream fails after 7 × that many bytes), then
// the state bytes.

#include "FuzzSupport.h"
#include "plugin/clap/ClapPlugin.h"

#include <clap/entry.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>

#include <algorithm>
#include <vector>

extern "C" const clap_plugin_entry_t clap_entry;

namespace zqrfuzz
{
struct ChunkedInput
{
    ChunkedInput (const uint8_t* d, size_t n, size_t chunkBytes, int64_t failAtBytes)
        : data (d), size (n), chunk (chunkBytes), failAt (failAtBytes)
    {
        stream.ctx = this;
        stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t wanted) -> int64_t
        {
            auto& self = *static_cast<ChunkedInput*> (s->ctx);
            if (self.failAt >= 0 && (int64_t) self.pos >= self.failAt)
                return -1;
            const size_t n = std::min<size_t> ({ (size_t) wanted, self.chunk, self.size - self.pos });
            if (n > 0)
                std::memcpy (buffer, self.data + self.pos, n);
            self.pos += n;
            return (int64_t) n;
        };
    }

    const uint8_t* data;
    size_t size, pos = 0, chunk;
    int64_t failAt;
    clap_istream_t stream {};
};

struct MemoryOutput
{
    MemoryOutput()
    {
        stream.ctx = this;
        stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t n) -> int64_t
        {
            auto& self = *static_cast<MemoryOutput*> (s->ctx);
            const auto* p = static_cast<const uint8_t*> (buffer);
            self.bytes.insert (self.bytes.end(), p, p + n);
            return (int64_t) n;
        };
    }

    std::vector<uint8_t> bytes;
    clap_ostream_t stream {};
};

// One instance of the plug-in this target is built with, active and processing, behind a
// host that offers no extensions.
class ClapStateRig
{
public:
    static constexpr uint32_t kBlock = 64;
    static constexpr double kRate = 48000.0;

    ClapStateRig()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "zqr-fuzz";
        host.vendor = host.url = "";
        host.version = "1";
        host.get_extension = [] (const clap_host_t*, const char*) -> const void* { return nullptr; };
        host.request_restart = host.request_process = host.request_callback = [] (const clap_host_t*) {};

        clap_entry.init ("");
        const auto* factory = static_cast<const clap_plugin_factory_t*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
        const auto* descriptor = factory->get_plugin_descriptor (factory, 0);
        plugin = factory->create_plugin (factory, &host, descriptor->id);
        if (plugin == nullptr || ! plugin->init (plugin) || ! plugin->activate (plugin, kRate, 1, kBlock)
            || ! plugin->start_processing (plugin))
            fail ("the plug-in does not start");
        state = static_cast<const clap_plugin_state_t*> (plugin->get_extension (plugin, CLAP_EXT_STATE));
        params = static_cast<const clap_plugin_params_t*> (plugin->get_extension (plugin, CLAP_EXT_PARAMS));
        if (state == nullptr || params == nullptr)
            fail ("the plug-in lacks state or parameters");
        for (auto& ch : in)
            ch.assign (kBlock, 0.0f);
        for (auto& ch : out)
            ch.assign (kBlock, 0.0f);
    }

    juce::AudioProcessor& processor() { return zqrclap::ClapPlugin::from (plugin).audioProcessor(); }

    void load (const uint8_t* data, size_t size)
    {
        Bytes header (data, std::min<size_t> (size, 3));
        const uint8_t flags = header.u8(), chunk = header.u8(), failure = header.u8();
        const size_t skip = std::min<size_t> (size, 3);
        data += skip;
        size -= skip;

        if ((flags & 1) != 0)
        {
            processor().setStateInformation (data, (int) std::min<size_t> (size, (size_t) INT32_MAX));
            return;
        }
        ChunkedInput input (data, size, chunk == 255 ? SIZE_MAX : (size_t) chunk + 1, failure < 32 ? 7 * (int64_t) failure : -1);
        (void) state->load (plugin, &input.stream);
    }

    std::vector<uint8_t> save()
    {
        MemoryOutput output;
        if (! state->save (plugin, &output.stream))
            fail ("saving the state failed");
        return output.bytes;
    }

    // Every value the host can read is finite and inside the range the plug-in announces.
    void checkParameters()
    {
        for (uint32_t i = 0, n = params->count (plugin); i < n; ++i)
        {
            clap_param_info_t info {};
            double value = 0.0;
            if (! params->get_info (plugin, i, &info) || ! params->get_value (plugin, info.id, &value))
                fail ("a parameter cannot be read");
            if (! std::isfinite (value) || value < info.min_value - 1.0e-6 || value > info.max_value + 1.0e-6)
                fail ("a parameter is outside its announced range");
        }
    }

    // A state the plug-in saved loads back into the same parameter values, and after one
    // load (which puts it into canonical form) it saves back byte for byte.
    void checkRoundTrip()
    {
        const auto before = values();
        const auto first = save();
        reload (first);
        if (values() != before)
            fail ("the plug-in's own state did not restore its parameter values");
        const auto second = save();
        reload (second);
        if (save() != second)
            fail ("the plug-in's own state does not save back unchanged");
    }

    // A block after the load produces finite audio.
    void checkProcessing()
    {
        for (uint32_t k = 0; k < kBlock; ++k)
        {
            const float v = 0.5f * std::sin (0.05f * (float) (position + k));
            in[0][k] = v;
            in[1][k] = -v;
        }
        float* inPtrs[2] = { in[0].data(), in[1].data() };
        float* outPtrs[2] = { out[0].data(), out[1].data() };
        clap_audio_buffer_t inBuf { inPtrs, nullptr, 2, 0, 0 }, outBuf { outPtrs, nullptr, 2, 0, 0 };

        clap_event_transport_t transport {};
        transport.header.size = sizeof (transport);
        transport.header.type = CLAP_EVENT_TRANSPORT;
        transport.flags = CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
        transport.song_pos_seconds = (clap_sectime) std::llround ((double) position / kRate * (double) CLAP_SECTIME_FACTOR);
        transport.tempo = 120.0;
        transport.tsig_num = transport.tsig_denom = 4;

        clap_input_events_t noEvents { nullptr, [] (const clap_input_events_t*) -> uint32_t { return 0; },
                                       [] (const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; } };
        clap_output_events_t sink { nullptr, [] (const clap_output_events_t*, const clap_event_header_t*) { return true; } };

        clap_process_t p {};
        p.steady_time = position;
        p.frames_count = kBlock;
        p.transport = &transport;
        p.audio_inputs = &inBuf;
        p.audio_outputs = &outBuf;
        p.audio_inputs_count = p.audio_outputs_count = 1;
        p.in_events = &noEvents;
        p.out_events = &sink;
        if (plugin->process (plugin, &p) == CLAP_PROCESS_ERROR)
            fail ("processing failed after a state load");
        position += kBlock;

        for (const auto& ch : out)
            for (float v : ch)
                if (! std::isfinite (v))
                    fail ("non-finite output after a state load");
    }

    const clap_plugin_t* plugin = nullptr;

private:
    void reload (const std::vector<uint8_t>& bytes)
    {
        ChunkedInput input (bytes.data(), bytes.size(), 5, -1);
        if (! state->load (plugin, &input.stream))
            fail ("the plug-in refused its own state");
    }

    std::vector<double> values()
    {
        std::vector<double> out;
        for (uint32_t i = 0, n = params->count (plugin); i < n; ++i)
        {
            clap_param_info_t info {};
            double v = 0.0;
            params->get_info (plugin, i, &info);
            params->get_value (plugin, info.id, &v);
            out.push_back (v);
        }
        return out;
    }

    clap_host_t host {};
    const clap_plugin_state_t* state = nullptr;
    const clap_plugin_params_t* params = nullptr;
    std::vector<float> in[2], out[2];
    int64_t position = 0;
};
} // namespace zqrfuzz
