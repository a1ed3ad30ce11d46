/*
 * Builds one Track per instance of each role, with its own looping synthetic stereo input and
 * one-block output buffers, and runs them block by block: runBlock reshuffles the call order with
 * the seeded xorshift generator and calls every plug-in at the shared position. run times a
 * stretch by thread CPU time and per-call medians; record keeps the interleaved output. Position
 * and order carry over, so each call continues where the last one stopped.
 */
#include "bench/session/SessionRig.h"

#include <algorithm>
#include <cmath>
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
    // nth_element only partly reorders; for an even count this is the upper middle value, e.g.
    // calls 5, 1, 9, 3 give 5.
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
    // Track 0 gets 55 Hz under 220 Hz and track 3 gets 220 Hz under 331 Hz; the burst pitch
    // repeats every seven tracks.
    const double f1 = 55.0 * (1 + index % 7), f2 = 220.0 + 37.0 * index;
    // Half a second of frames per beat, 24000 at 48 kHz; each track's bursts are offset by 977
    // frames times its index.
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
    std::unique_ptr<BenchPlugin> plugin;
    std::vector<float> inL, inR, outL, outR;
    std::vector<int32_t> callNs;
};

// The seed is forced odd because a zero xorshift state would stay zero. Building stops at the
// first instance that fails, leaving its message in error and ok() false.
SessionRig::SessionRig (const std::vector<Role>& roles, double sampleRate, uint32_t blockSize, uint64_t shuffleSeed)
    : rate (sampleRate), block (blockSize), rng (shuffleSeed | 1)
{
    for (size_t r = 0; r < roles.size() && error.empty(); ++r)
    {
        const auto& role = roles[r];
        for (int i = 0; i < role.count && error.empty(); ++i)
        {
            auto t = std::make_unique<Track>();
            t->plugin = role.file->create (role.settings, rate, block);
            if (t->plugin == nullptr)
            {
                error = role.file->getError();
                break;
            }
            // Indexed by the instances built so far, so every instance across all roles gets its
            // own input.
            synthesiseTrack ((int) tracks.size(), rate, t->inL, t->inR);
            t->outL.assign (block, 0.0f);
            t->outR.assign (block, 0.0f);
            tracks.push_back (std::move (t));
            roleIndex.push_back ((int) r);
        }
    }

    for (int i = 0; i < (int) tracks.size(); ++i)
        order.push_back (i);
}

SessionRig::~SessionRig() = default;

// Rounds up to whole blocks: 1.5 s at 48 kHz with block 512 is 140.625, so 141 blocks or 72192
// frames.
int64_t SessionRig::blocksIn (double seconds) const { return (int64_t) std::ceil (seconds * rate / block); }

void SessionRig::runBlock (bool timeCalls)
{
    // Reading block frames from at stays inside the loop only while block divides the loop length,
    // as with 256, whose last read ends exactly at 49152.
    const auto at = (size_t) (position % kLoopFrames);

    // Fisher-Yates with the rig's own generator.
    for (size_t i = order.size(); i > 1; --i)
        std::swap (order[i - 1], order[(size_t) (nextRandom (rng) % i)]);

    for (int k : order)
    {
        auto& t = *tracks[(size_t) k];
        const float* in[] = { t.inL.data() + at, t.inR.data() + at };
        float* out[] = { t.outL.data(), t.outR.data() };
        const auto start = timeCalls ? nowNs() : 0;
        t.plugin->process (in, out, block, position);
        if (timeCalls)
            t.callNs.push_back ((int32_t) std::min<int64_t> (nowNs() - start, INT32_MAX));
    }
    position += block;
}

SessionRig::Timing SessionRig::run (double seconds)
{
    Timing timing;
    const auto blocks = blocksIn (seconds);
    for (auto& t : tracks)
    {
        t->callNs.clear();
        // Cleared so the medians cover only this stretch; reserved so the timed loop does not
        // reallocate.
        t->callNs.reserve ((size_t) blocks);
    }

    const auto cpuStart = nowNs (CLOCK_THREAD_CPUTIME_ID);
    for (int64_t b = 0; b < blocks; ++b)
        runBlock (true);
    timing.cpuNs = nowNs (CLOCK_THREAD_CPUTIME_ID) - cpuStart;

    timing.frames = blocks * block;
    timing.blockSize = block;
    for (auto& t : tracks)
        timing.medianCallNs.push_back (medianOf (t->callNs));
    return timing;
}

void SessionRig::record (double seconds, std::vector<std::vector<float>>& outputs)
{
    outputs.resize (tracks.size());
    const auto blocks = blocksIn (seconds);
    for (int64_t b = 0; b < blocks; ++b)
    {
        runBlock (false);
        for (size_t k = 0; k < tracks.size(); ++k)
            for (uint32_t i = 0; i < block; ++i)
            {
                outputs[k].push_back (tracks[k]->outL[i]);
                outputs[k].push_back (tracks[k]->outR[i]);
            }
    }
}
