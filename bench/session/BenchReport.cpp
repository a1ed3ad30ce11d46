/*
 * Prints the results: a table per format with one line per measured block size, then a list of
 * targets each marked met or NOT met. Rows are looked up by format and block, so a size that was
 * not measured gives no table line and skips the targets that need it. Any ratio of zero or less
 * stands for "no figure" and prints as a dash.
 */
#include "bench/session/BenchReport.h"

#include <cstdio>
#include <string>

namespace
{
// The first row with that format and block, or nullptr.
const Measurement* find (const std::vector<Measurement>& rows, BenchFormat f, uint32_t block)
{
    for (auto& r : rows)
        if (r.format == f && r.block == block)
            return &r;
    return nullptr;
}

// ZQR's cost per instance in this row's format over its cost in the CLAP build at the same
// block, each taken against the ZamCompX2 CLAP session measured in turn with it; 0 when
// there is no such figure.
double againstClap (const std::vector<Measurement>& rows, const Measurement& r)
{
    // The CLAP row gets no cross-format ratio, and no row gets one unless both it and the CLAP row
    // at its block have a measured reference.
    const auto* clap = find (rows, BenchFormat::clap, r.block);
    if (r.format == BenchFormat::clap || clap == nullptr || ! r.haveReference || ! clap->haveReference)
        return 0;
    // Example: 0.6 for this row and 0.5 for the CLAP row give 1.2, this format's ZQR costing 20%
    // more per instance than the CLAP build, each relative to its own paired reference run.
    return r.zqrOverReference / clap->zqrOverReference;
}

void printRatio (double q)
{
    if (q > 0)
        std::printf (" %9.2f", q);
    else
        std::printf (" %9s", "-");
}

void printTable (const FormatPaths& paths, const std::vector<Measurement>& rows)
{
    const auto* name = formatName (paths.format);
    std::printf ("\n%s: ZQR %s / %s\n     baseline %s\n", name, paths.sum.c_str(), paths.send.c_str(), paths.baseline.c_str());
    std::printf ("%6s | %8s %9s %9s %9s | %8s %9s | %9s | %9s %9s\n", "block", "ZQR RTF", "ns/inst", "Send ns", "Sum ns",
                 "base RTF", "ns/inst", "ZQR/base", "ZQR/CLAP", "base/CLAP");
    for (auto& r : rows)
    {
        if (r.format != paths.format)
            continue;
        std::printf ("%6u | %8.1f %9.1f %9.1f %9.1f |", r.block, r.zqr.rtf, r.zqr.perInstance, r.zqr.send, r.zqr.sum);
        if (r.haveBase)
            std::printf (" %8.1f %9.1f |", r.base.rtf, r.base.perInstance);
        else
            std::printf (" %8s %9s |", "-", "-");
        // ZQR over its baseline only when the baseline loaded; otherwise the 0 prints as a dash.
        printRatio (r.haveBase ? r.zqrOverBase : 0);
        std::printf (" |");
        printRatio (againstClap (rows, r));
        // base/CLAP is left out for CLAP rows, whose reference is their own baseline, so it would
        // compare the baseline with itself.
        printRatio (r.format != BenchFormat::clap && r.haveBase && r.haveReference ? r.baseOverReference : 0);
        std::printf ("\n");
    }
}

// One line of the target list: a fixed-width label, the value with its unit, then met or NOT met.
void target (const std::string& what, double value, bool met, const char* unit = "")
{
    std::printf ("  %-62s %6.2f%s %s\n", what.c_str(), value, unit, met ? "met" : "NOT met");
}

void printTargets (const std::vector<FormatPaths>& formats, const std::vector<Measurement>& rows)
{
    std::printf ("\ntargets (each format against its own baseline build; medians):\n");
    for (auto& paths : formats)
    {
        const std::string f = formatName (paths.format);
        const auto* r32 = find (rows, paths.format, 32);
        const auto* r64 = find (rows, paths.format, 64);
        const auto* r256 = find (rows, paths.format, 256);
        // Each target needs its block size in the rows, so running only --blocks 64 checks only
        // the block-64 targets.
        if (r64 != nullptr)
            target (f + " session RTF at block 64 >= 40", r64->zqr.rtf, r64->zqr.rtf >= 40);
        if (r32 != nullptr)
            target (f + " session RTF at block 32 >= 25", r32->zqr.rtf, r32->zqr.rtf >= 25);
        for (const auto* r : { r64, r256 })
            if (r != nullptr && r->haveBase)
            {
                // ZQR per instance may cost at most 0.7 times the baseline at block 64 and at most
                // half of it at block 256.
                const double limit = r->block == 64 ? 0.7 : 0.5;
                const double q = r->zqrOverBase;
                char what[96];
                std::snprintf (what, sizeof (what), "%s per instance ZQR / ZamCompX2 at block %u <= %.1f", f.c_str(), r->block, limit);
                target (what, q, q <= limit, " x");
            }
        if (r32 != nullptr && r256 != nullptr)
        {
            // Bounds the Send's extra cost per frame at small blocks: 130 ns at block 32 over 100
            // ns at block 256 gives 1.3, just met.
            const double q = r32->zqr.send / r256->zqr.send;
            target (f + " Send per frame, block 32 / block 256 <= 1.3", q, q <= 1.3, " x");
        }
    }
    // A second pass, after every format's own targets, for the cross-format ones; CLAP is the
    // yardstick and gets none.
    for (auto& paths : formats)
    {
        if (paths.format == BenchFormat::clap)
            continue;
        for (const uint32_t block : { 64u, 256u })
        {
            const auto* r = find (rows, paths.format, block);
            const double q = r != nullptr ? againstClap (rows, *r) : 0;
            // No reference pair at this block: no target line.
            if (q <= 0)
                continue;
            char what[96];
            std::snprintf (what, sizeof (what), "%s per instance / CLAP at block %u <= 1.10", formatName (paths.format), block);
            target (what, q, q <= 1.10, " x");
        }
    }
}
} // namespace

// Tables in the order of formats, then all targets together.
void printReport (const std::vector<FormatPaths>& formats, const std::vector<Measurement>& rows)
{
    for (auto& paths : formats)
        printTable (paths, rows);
    printTargets (formats, rows);
}
