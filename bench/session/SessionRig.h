#pragma once

#include "bench/session/BenchPlugin.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One session of plug-in instances on one thread, run block by block the way a DAW runs a
// mixer: every block, each track's plug-in once, in a shuffled order, at one transport
// position. The instances may be of any format; a rig holds one format's ZQR instances at a
// time (they all meet in the one bridge region of this process).
class SessionRig
{
public:
    struct Role
    {
        BenchPluginFile* file = nullptr;
        int count = 0;
        BenchSettings settings;
    };

    // One measured stretch. The machine may be shared, so the session's total is this
    // thread's CPU time (a preempted call does not count the time it waited), and each
    // instance's share is the median of its calls (robust to the calls that were preempted).
    struct Timing
    {
        int64_t frames = 0;
        int64_t blockSize = 0;
        int64_t cpuNs = 0;                       // thread CPU time of the whole stretch
        std::vector<double> medianCallNs;        // per instance, in creation order
    };

    SessionRig (const std::vector<Role>& roles, double sampleRate, uint32_t blockSize, uint64_t shuffleSeed);
    ~SessionRig();

    bool ok() const noexcept { return error.empty(); }
    const std::string& getError() const noexcept { return error; }
    int instanceCount() const noexcept { return (int) tracks.size(); }
    // The role index of an instance (in the order the roles were given).
    int roleOf (int instance) const noexcept { return roleIndex[(size_t) instance]; }

    // Runs `seconds` of audio from the current position on and times it.
    Timing run (double seconds);
    // Runs `seconds` of audio untimed and appends each instance's output (interleaved
    // left/right) to outputs[instance].
    void record (double seconds, std::vector<std::vector<float>>& outputs);

private:
    struct Track;
    int64_t blocksIn (double seconds) const;
    void runBlock (bool timeCalls);

    std::vector<std::unique_ptr<Track>> tracks;
    std::vector<int> roleIndex; // per instance
    std::vector<int> order;
    double rate;
    uint32_t block;
    int64_t position = 0;
    uint64_t rng;
    std::string error;
};
