#include "bench/session/SessionRig.h"

#include "tools/clap-host/Transport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <climits>
#include <ctime>

namespace
{
// A loop length every block size divides: the inputs repeat without a seam at any block.
constexpr int kLoopFrames = 3 << 14;

int64_t nowNs (clockid_t clock = CLOCK_MONOTONIC) noexcept
{
    timespec t {};
    ::clock_gettime (clock, &t);
    return (int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
}

double medianOf (std::vector<int32_t>& v)
{
    if (v.empty())
        return 0.0;
    const auto mid = v.begin() + (std::ptrdiff_t) (v.size() / 2);
    std::nth_element (v.begin(), mid, v.end());
    return (double) *mid;
}

uint64_t nextRandom (uint64_t& s) noexcept
{
    // xorshift64*: a fixed, cheap sequence so that every run shuffles alike.
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return s * 2685821657736338717ull;
}

// A track that pushes a compressor hard: a decaying tone burst on every beat (120 BPM) over
// a steady chord, different in pitch and phase per track, peaking near -3 dBFS.
void synthesiseTrack (int index, double rate, std::vector<float>& left, std::vector<float>& right)
{
    left.resize (kLoopFrames);
    right.resize (kLoopFrames);
    const double pi2 = 6.283185307179586;
    const double f1 = 55.0 * (1 + index % 7), f2 = 220.0 + 37.0 * index;
    const int beat = (int) (rate / 2.0);
    for (int i = 0; i < kLoopFrames; ++i)
    {
        const double t = i / rate;
        const double sinceBeat = (double) ((i + index * 977) % beat) / rate;
        const double hit = std::exp (-sinceBeat * 18.0) * std::sin (pi2 * f1 * t);
        const double pad = 0.2 * std::sin (pi2 * f2 * t + index);
        left[(size_t) i] = (float) (0.5 * hit + pad);
        right[(size_t) i] = (float) (0.45 * hit + 0.9 * pad);
    }
}
} // namespace

struct SessionRig::Track
{
    int role = 0;
    std::unique_ptr<claphost::Host> host;
    std::unique_ptr<claphost::PluginInstance> instance;
    std::vector<float> inL, inR, outL, outR;
    std::vector<int32_t> callNs;

    // Every port the plug-in declares gets buffers (a side-chain input hears silence); the
    // main input's channel pointers move through the input loop block by block.
    std::vector<std::vector<float>> spare;
    std::vector<std::vector<float*>> inChannels, outChannels;
    std::vector<clap_audio_buffer_t> inPorts, outPorts;

    void connectPorts (uint32_t block)
    {
        const auto* ports = instance->ext<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);
        for (const bool input : { true, false })
        {
            const uint32_t count = ports != nullptr ? ports->count (instance->plugin, input) : 1;
            auto& channels = input ? inChannels : outChannels;
            for (uint32_t i = 0; i < count; ++i)
            {
                clap_audio_port_info_t info {};
                info.channel_count = 2;
                if (ports != nullptr)
                    ports->get (instance->plugin, i, input, &info);
                std::vector<float*> pointers;
                for (uint32_t c = 0; c < info.channel_count; ++c)
                {
                    spare.emplace_back (block, 0.0f);
                    pointers.push_back (spare.back().data());
                }
                channels.push_back (pointers);
            }
        }
        if (! outChannels.empty() && outChannels[0].size() >= 2)
        {
            outChannels[0][0] = outL.data();
            outChannels[0][1] = outR.data();
        }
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

    void setInputAt (size_t at)
    {
        if (! inChannels.empty() && inChannels[0].size() >= 2)
        {
            inChannels[0][0] = inL.data() + at;
            inChannels[0][1] = inR.data() + at;
        }
    }
};

SessionRig::SessionRig (std::vector<Role> roles, double sampleRate, uint32_t blockSize, uint64_t shuffleSeed)
    : rate (sampleRate), block (blockSize), rng (shuffleSeed | 1)
{
    claphost::HostOptions quiet;
    quiet.timers = quiet.fds = quiet.gui = false;

    for (size_t r = 0; r < roles.size() && error.empty(); ++r)
    {
        const auto& role = roles[r];
        const auto* desc = role.library->findDescriptor (role.pluginName);
        for (int i = 0; i < role.count && error.empty(); ++i)
        {
            auto t = std::make_unique<Track>();
            t->role = (int) r;
            t->host = std::make_unique<claphost::Host> (quiet, role.pluginName + " " + std::to_string (i + 1));
            t->instance = std::make_unique<claphost::PluginInstance> (*role.library, *t->host, desc != nullptr ? desc->id : nullptr);
            if (! t->instance->ok())
            {
                error = "cannot create " + role.pluginName + " from " + role.library->path;
                break;
            }

            claphost::InputEvents settings;
            for (auto& [name, value] : role.settings)
            {
                const auto id = t->instance->idOf (name);
                if (id == CLAP_INVALID_ID)
                {
                    if (i == 0)
                        std::fprintf (stderr, "note: %s has no parameter \"%s\"\n", role.pluginName.c_str(), name.c_str());
                    continue;
                }
                settings.addParamValue (id, value);
            }
            t->instance->flush (&settings, nullptr);

            if (! t->instance->activate (rate, block) || ! t->instance->startProcessing())
            {
                error = role.pluginName + " refused to activate or start processing";
                break;
            }
            synthesiseTrack ((int) tracks.size(), rate, t->inL, t->inR);
            t->outL.assign (block, 0.0f);
            t->outR.assign (block, 0.0f);
            t->spare.reserve (64);
            t->connectPorts (block);
            tracks.push_back (std::move (t));
            roleIndex.push_back ((int) r);
        }
    }

    for (int i = 0; i < (int) tracks.size(); ++i)
        order.push_back (i);
}

SessionRig::~SessionRig() = default;

SessionRig::Timing SessionRig::run (double seconds)
{
    Timing timing;
    const auto blocks = (int64_t) std::ceil (seconds * rate / block);
    for (auto& t : tracks)
    {
        t->callNs.clear();
        t->callNs.reserve ((size_t) blocks);
    }

    const auto cpuStart = nowNs (CLOCK_THREAD_CPUTIME_ID);
    for (int64_t b = 0; b < blocks; ++b, position += block)
    {
        const auto transport = claphost::playingTransport (position, rate);
        const auto at = (size_t) (position % kLoopFrames);

        // Fisher-Yates with the rig's own generator.
        for (size_t i = order.size(); i > 1; --i)
            std::swap (order[i - 1], order[(size_t) (nextRandom (rng) % i)]);

        for (int k : order)
        {
            auto& t = *tracks[(size_t) k];
            t.setInputAt (at);
            clap_process_t p {};
            p.steady_time = position;
            p.frames_count = block;
            p.transport = &transport;
            p.audio_inputs = t.inPorts.data();
            p.audio_outputs = t.outPorts.data();
            p.audio_inputs_count = (uint32_t) t.inPorts.size();
            p.audio_outputs_count = (uint32_t) t.outPorts.size();
            p.in_events = claphost::emptyInputEvents();
            p.out_events = claphost::discardingOutputEvents();
            const auto start = nowNs();
            t.instance->process (p);
            t.callNs.push_back ((int32_t) std::min<int64_t> (nowNs() - start, INT32_MAX));
        }
    }
    timing.cpuNs = nowNs (CLOCK_THREAD_CPUTIME_ID) - cpuStart;

    timing.frames = blocks * block;
    timing.blockSize = block;
    for (auto& t : tracks)
        timing.medianCallNs.push_back (medianOf (t->callNs));
    return timing;
}
