#pragma once

#include "bench/session/BenchPlugin.h"

#include <cstdint>
#include <string>
#include <vector>

// The plug-in files of one format: ours and the baseline.
struct FormatPaths
{
    BenchFormat format;
    std::string send, sum, baseline;
};

struct BenchOptions
{
    std::vector<uint32_t> blocks { 32, 64, 256 };
    std::vector<FormatPaths> formats;   // in the order they are reported
    // Many short stretches in turn: on a shared machine the medians follow its load better
    // than a few long ones.
    double seconds = 2.0;
    int repeats = 9;
    std::string dumpDir, compareDir;    // the output check instead of timing when either is set
    double checkSeconds = 2.0;
    bool help = false;
};

// Every format with the paths this build was configured with, unless the command line says
// otherwise; unknown options set `help`.
BenchOptions parseBenchOptions (int argc, char** argv);
void printBenchUsage();
