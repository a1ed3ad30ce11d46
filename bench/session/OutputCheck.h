#pragma once

#include "bench/session/BenchSessions.h"

#include <vector>

// The output check: per format and block, a fresh ZQR session runs a fixed stretch from the
// timeline's start; every instance's output is written to options.dumpDir, or compared with
// what a former build wrote there (options.compareDir). Prints peaks, sums and differences;
// returns the program's exit status (1 when a comparison differs by more than 1e-6).
int runOutputCheck (const BenchOptions& options, std::vector<std::unique_ptr<LoadedFormat>>& formats);
