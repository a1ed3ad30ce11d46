/*
 * For every loaded format and block size, records a fixed stretch from a fresh ZQR session, prints
 * the peak and the absolute sums split by role, then either writes all instances' samples as one
 * raw float file into the dump folder or compares them with the file of the same name in the
 * compare folder. A non-empty dump folder selects writing. A rig that cannot be built stops the
 * check with 1 at once; a failed write, a missing file or a difference over kTolerance sets the
 * result to 1 while the loop goes on.
 */
#include "bench/session/OutputCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Absolute bound per sample, checked against differences taken in double.
constexpr double kTolerance = 1e-6;

std::string fileFor (const std::string& dir, BenchFormat f, uint32_t block)
{
    // Format and block in the name pair each comparison with the dump of the same run, e.g. folder
    // out and block 256 give out/zqr-<format name>-256.f32.
    return dir + "/zqr-" + formatName (f) + "-" + std::to_string (block) + ".f32";
}

// All instances' outputs one after the other, in creation order.
std::vector<float> concatenate (const std::vector<std::vector<float>>& outputs)
{
    std::vector<float> all;
    for (auto& o : outputs)
        all.insert (all.end(), o.begin(), o.end());
    return all;
}

bool writeFloats (const std::string& path, const std::vector<float>& v)
{
    // Raw floats in the machine's byte order with no header; the stream state after the write also
    // reports a path that could not be opened.
    std::ofstream f (path, std::ios::binary);
    f.write (reinterpret_cast<const char*> (v.data()), (std::streamsize) (v.size() * sizeof (float)));
    return (bool) f;
}

bool readFloats (const std::string& path, std::vector<float>& v)
{
    std::ifstream f (path, std::ios::binary | std::ios::ate);
    if (! f)
        return false;
    // Opened at the end, so tellg is the byte size; a trailing partial float is dropped, e.g. 1030
    // bytes give 257 values.
    v.resize ((size_t) f.tellg() / sizeof (float));
    f.seekg (0);
    f.read (reinterpret_cast<char*> (v.data()), (std::streamsize) (v.size() * sizeof (float)));
    return (bool) f;
}

// The largest difference, infinite when the lengths differ or a value is not a number.
double largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return INFINITY;
    double worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const double d = std::fabs ((double) a[i] - (double) b[i]);
        // A NaN difference, which two infinities also give, makes the result infinite, and max
        // keeps it infinite for the remaining samples.
        worst = std::isnan (d) ? INFINITY : std::max (worst, d);
    }
    return worst;
}
} // namespace

int runOutputCheck (const BenchOptions& options, std::vector<std::unique_ptr<LoadedFormat>>& formats)
{
    const bool dumping = ! options.dumpDir.empty();
    if (dumping)
    {
        std::error_code ignored; // a folder that cannot be made shows as "cannot write" per file
        std::filesystem::create_directories (options.dumpDir, ignored);
    }
    std::printf ("output check: %.1f s from the timeline's start per format and block, fresh session each\n",
                 options.checkSeconds);
    std::printf ("%-5s %6s | %10s %14s %14s | %s\n", "", "block", "peak", "sum |Sum out|", "sum |Sends|",
                 dumping ? "written to" : "largest difference");
    int status = 0;
    for (auto& format : formats)
        for (const auto block : options.blocks)
        {
            // A fresh rig per run starts at position 0 with the same shuffle seed, so dump and
            // comparison process the same blocks in the same order.
            SessionRig rig (zqrSession (*format), kBenchRate, block, kBenchShuffleSeed);
            if (! rig.ok())
            {
                std::fprintf (stderr, "%s\n", rig.getError().c_str());
                return 1;
            }
            std::vector<std::vector<float>> outputs;
            rig.record (options.checkSeconds, outputs);

            double peak = 0, sumOut = 0, sendsOut = 0;
            for (size_t k = 0; k < outputs.size(); ++k)
                for (const float x : outputs[k])
                {
                    peak = std::max (peak, (double) std::fabs (x));
                    (rig.roleOf ((int) k) == 0 ? sumOut : sendsOut) += std::fabs (x);
                }
            const auto all = concatenate (outputs);
            std::printf ("%-5s %6u | %10.6f %14.4f %14.4f | ", formatName (format->paths.format), block, peak, sumOut, sendsOut);
            if (dumping)
            {
                const auto path = fileFor (options.dumpDir, format->paths.format, block);
                const bool written = writeFloats (path, all);
                std::printf ("%s%s\n", path.c_str(), written ? "" : " (cannot write)");
                status = written ? status : 1;
                continue;
            }
            std::vector<float> before;
            if (! readFloats (fileFor (options.compareDir, format->paths.format, block), before))
            {
                std::printf ("no dump to compare with\n");
                status = 1;
                continue;
            }
            const double d = largestDifference (all, before);
            std::printf ("%.3g %s\n", d, d <= kTolerance ? "within 1e-6" : "DIFFERS");
            status = d <= kTolerance ? status : 1;
        }
    return status;
}
