// Session benchmark: 14 ZQR Sends and one ZQR Sum on one Bus, loaded through each format's
// own host interface (the CLAP files, the LV2 bundles through lilv, the VST3 bundles through
// the SDK's hosting interfaces), each block in a shuffled order, 48 kHz stereo, compressing;
// against 15 instances of a plain stereo compressor of the same format in the same run.
// Reports the real-time factor of the whole session on one core (thread CPU time, so that a
// shared machine's preemption does not count) and the cost per instance and frame, medians of
// several stretches that alternate ZQR and the baseline; the Send's and the Sum's own figures
// are the medians of their calls. Formats are measured block by block, one after the other
// (ZQR instances of two formats would meet in one bridge region); so that a change of the
// machine's load between them does not count, LV2 and VST3 are compared with CLAP through
// the ZamCompX2 CLAP session, measured in turn with each format's sessions.
//
//   zqr_session_bench --help
#include "bench/session/BenchOptions.h"
#include "bench/session/BenchReport.h"
#include "bench/session/BenchSessions.h"
#include "bench/session/OutputCheck.h"
#include "bench/session/PrivateShm.h"

#include <algorithm>
#include <cstdio>

namespace
{
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// Figures of one measured stretch; sendRole and sumRole as the session's roles (-1: none).
SessionFigures figures (const SessionRig& rig, const SessionRig::Timing& t, int sendRole, int sumRole)
{
    SessionFigures s;
    const double total = (double) t.cpuNs;
    const double frames = (double) t.frames;
    s.rtf = frames / kBenchRate / (total * 1e-9);
    s.perInstance = total / (frames * rig.instanceCount());
    double sendNs = 0;
    int sends = 0;
    for (int i = 0; i < rig.instanceCount(); ++i)
    {
        const double perFrame = t.medianCallNs[(size_t) i] / (double) t.blockSize;
        if (rig.roleOf (i) == sendRole)
        {
            sendNs += perFrame;
            ++sends;
        }
        else if (rig.roleOf (i) == sumRole)
            s.sum = perFrame;
    }
    s.send = sends > 0 ? sendNs / sends : 0;
    return s;
}

SessionFigures medians (const std::vector<SessionFigures>& runs)
{
    std::vector<double> rtf, perInstance, send, sum;
    for (auto& r : runs)
    {
        rtf.push_back (r.rtf);
        perInstance.push_back (r.perInstance);
        send.push_back (r.send);
        sum.push_back (r.sum);
    }
    return { median (rtf), median (perInstance), median (send), median (sum) };
}

// The median of the rounds' ratios of cost per instance; 0 without a second session.
double medianRatio (const std::vector<SessionFigures>& over, const std::vector<SessionFigures>& under)
{
    if (under.size() != over.size() || under.empty())
        return 0;
    std::vector<double> ratios;
    for (size_t i = 0; i < over.size(); ++i)
        ratios.push_back (over[i].perInstance / under[i].perInstance);
    return median (ratios);
}

// A baseline session, or nullptr (with a message) when there is no such file or it fails.
std::unique_ptr<SessionRig> baselineRig (BenchPluginFile* file, uint32_t block, const char* what)
{
    if (file == nullptr)
        return nullptr;
    auto rig = std::make_unique<SessionRig> (baselineSession (*file), kBenchRate, block, kBenchShuffleSeed);
    if (rig->ok())
        return rig;
    std::fprintf (stderr, "%s baseline: %s\n", what, rig->getError().c_str());
    return nullptr;
}

// One format at one block: ZQR's session, the format's baseline and (for LV2 and VST3) the
// CLAP baseline as the reference, built, warmed up, then measured stretch by stretch in turn.
// Returns false (with a message) when ZQR's session cannot be built.
bool measure (LoadedFormat& format, BenchPluginFile* clapBaseline, uint32_t block, const BenchOptions& options,
              Measurement& row)
{
    const auto* name = formatName (format.paths.format);
    SessionRig zqr (zqrSession (format), kBenchRate, block, kBenchShuffleSeed);
    if (! zqr.ok())
    {
        std::fprintf (stderr, "%s: %s\n", name, zqr.getError().c_str());
        return false;
    }
    auto base = baselineRig (format.base.get(), block, name);
    auto reference = format.paths.format == BenchFormat::clap ? nullptr : baselineRig (clapBaseline, block, "CLAP");

    // Warm up: caches, every delay line, the Sum found by every Send, and every page of the
    // bridge's rings touched once (a ring holds 65536 samples).
    zqr.run (1.5);
    for (auto* rig : { base.get(), reference.get() })
        if (rig != nullptr)
            rig->run (1.5);

    std::vector<SessionFigures> zqrRuns, baseRuns, referenceRuns;
    for (int r = 0; r < options.repeats; ++r)
    {
        zqrRuns.push_back (figures (zqr, zqr.run (options.seconds), 1, 0));
        if (base != nullptr)
            baseRuns.push_back (figures (*base, base->run (options.seconds), -1, -1));
        if (reference != nullptr)
            referenceRuns.push_back (figures (*reference, reference->run (options.seconds), -1, -1));
    }
    const bool clap = format.paths.format == BenchFormat::clap;
    if (clap)
        referenceRuns = baseRuns;
    row.format = format.paths.format;
    row.block = block;
    row.zqr = medians (zqrRuns);
    row.haveBase = base != nullptr;
    row.base = medians (baseRuns);
    row.haveReference = clap ? row.haveBase : reference != nullptr;
    row.reference = medians (referenceRuns);
    row.zqrOverBase = medianRatio (zqrRuns, baseRuns);
    row.zqrOverReference = medianRatio (zqrRuns, referenceRuns);
    row.baseOverReference = medianRatio (baseRuns, referenceRuns);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (! ensurePrivateShm (argc, argv))
        return 2;

    const auto options = parseBenchOptions (argc, argv);
    if (options.help)
    {
        printBenchUsage();
        return 2;
    }

    std::vector<std::unique_ptr<LoadedFormat>> formats;
    for (auto& paths : options.formats)
    {
        auto f = loadFormat (paths);
        if (f == nullptr)
            return 1;
        formats.push_back (std::move (f));
    }

    if (! options.dumpDir.empty() || ! options.compareDir.empty())
        return runOutputCheck (options, formats);

    std::printf ("session: 1 ZQR Sum + %d ZQR Sends on one Bus, %.0f Hz stereo, shuffled order, one core\n", kBenchSends,
                 kBenchRate);
    std::printf ("baseline: %d x ZamCompX2 of the same format in the same run\n", kBenchSends + 1);
    std::printf ("%.1f s of audio per stretch, median of %d stretches, alternating ZQR and baseline\n", options.seconds,
                 options.repeats);
    std::printf ("LV2 and VST3 against CLAP: each through the ZamCompX2 CLAP session measured in turn with it\n");

    BenchPluginFile* clapBaseline = nullptr;
    for (auto& format : formats)
        if (format->paths.format == BenchFormat::clap)
            clapBaseline = format->base.get();

    std::vector<Measurement> rows;
    for (const auto block : options.blocks)
        for (auto& format : formats)
        {
            Measurement row;
            if (! measure (*format, clapBaseline, block, options, row))
                return 1;
            rows.push_back (row);
            std::fprintf (stderr, "measured %s at block %u\n", formatName (row.format), block);
        }

    printReport (options.formats, rows);
    return 0;
}
