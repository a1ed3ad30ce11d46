#pragma once

#include "bench/session/BenchOptions.h"
#include "bench/session/SessionRig.h"

#include <memory>
#include <vector>

// The sessions the benchmark measures: 14 ZQR Sends and one ZQR Sum on one Bus, the Sum
// compressing hard, against as many instances of the baseline compressor with the same
// threshold and ratio; 48 kHz stereo.
constexpr double kBenchRate = 48000.0;
constexpr int kBenchSends = 14;
constexpr uint64_t kBenchShuffleSeed = 0x5e551011;

// One format's plug-in files, loaded once for every block size.
struct LoadedFormat
{
    FormatPaths paths;
    std::unique_ptr<BenchPluginFile> send, sum, base;   // base: nullptr when it did not load
};

// nullptr (with a message on stderr) when ZQR's own files of that format do not load; a
// missing baseline is reported and left out.
std::unique_ptr<LoadedFormat> loadFormat (const FormatPaths& paths);

// Roles in creation order: the Sum first, then the Sends.
std::vector<SessionRig::Role> zqrSession (LoadedFormat& format);
std::vector<SessionRig::Role> baselineSession (BenchPluginFile& baseline);
