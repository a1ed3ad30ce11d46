#pragma once

#include "bench/session/BenchOptions.h"

#include <cstdint>
#include <vector>

// The medians of one session's stretches.
struct SessionFigures
{
    double rtf = 0;           // audio seconds per second of process() time, all instances on one core
    double perInstance = 0;   // ns per instance per stereo frame (the Sum's cost shared by all)
    double send = 0, sum = 0; // ns per frame of the average Send and of the Sum (medians of their calls)
};

// One format at one block size: ZQR and, when they loaded, that format's baseline and the
// CLAP baseline measured in turn with them as the reference that carries the comparison
// between formats (measured apart, the formats would also compare the machine's load at two
// moments; for the CLAP format the reference is its baseline).
struct Measurement
{
    BenchFormat format;
    uint32_t block = 0;
    SessionFigures zqr, base, reference;
    bool haveBase = false, haveReference = false;
    // Cost per instance over cost per instance, each the median of the ratios of stretches
    // measured one right after the other (a change of load between rounds cancels out).
    double zqrOverBase = 0, zqrOverReference = 0, baseOverReference = 0;
};

// A table per format (ZQR and its baseline per block, each against the CLAP build), then the
// targets with the thresholds they are held to.
void printReport (const std::vector<FormatPaths>& formats, const std::vector<Measurement>& rows);
