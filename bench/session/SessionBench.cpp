// Session benchmark: 14 ZQR Sends and one ZQR Sum on one Bus, loaded through their .clap
// files, each block in a shuffled order, 48 kHz stereo, compressing; against 15 instances of
// a plain stereo compressor CLAP in the same run. Reports the real-time factor of the whole
// session on one core (thread CPU time, so that a shared machine's preemption does not count)
// and the cost per instance and frame, medians of several stretches; the Send's and the Sum's
// own figures are the medians of their calls.
//
//   zqr_session_bench [--blocks 32,64,256] [--seconds 4] [--repeats 3] [--baseline PATH] [--plugins DIR]
#include "bench/session/PrivateShm.h"
#include "bench/session/SessionRig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kSends = 14;
constexpr const char* kDefaultBaseline = "/usr/lib/clap/ZamCompX2.clap";

struct Options
{
    std::vector<uint32_t> blocks { 32, 64, 256 };
    double seconds = 4.0;
    int repeats = 3;
    std::string baseline = kDefaultBaseline;
    std::string sendPath = ZQR_SEND_CLAP, sumPath = ZQR_SUM_CLAP;
};

Options parse (int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--blocks")
        {
            o.blocks.clear();
            std::stringstream list (value);
            for (std::string item; std::getline (list, item, ',');)
                o.blocks.push_back ((uint32_t) std::max (1, std::atoi (item.c_str())));
        }
        else if (key == "--seconds")
            o.seconds = std::max (0.1, std::atof (value.c_str()));
        else if (key == "--repeats")
            o.repeats = std::max (1, std::atoi (value.c_str()));
        else if (key == "--baseline")
            o.baseline = value;
        else if (key == "--plugins") // a folder holding other builds of "ZQR Send.clap" and "ZQR Sum.clap"
        {
            o.sendPath = value + "/ZQR Send.clap";
            o.sumPath = value + "/ZQR Sum.clap";
        }
    }
    return o;
}

double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

// Figures of one measured stretch.
struct Stretch
{
    double rtf = 0;          // audio seconds per second of process() time, all instances on one core
    double perInstance = 0;  // ns per instance per stereo frame
    double send = 0, sum = 0; // ns per frame of the average Send and of the Sum
};

Stretch figures (const SessionRig& rig, const SessionRig::Timing& t, int sendRole, int sumRole)
{
    Stretch s;
    const double total = (double) t.cpuNs;
    const double frames = (double) t.frames;
    s.rtf = frames / kRate / (total * 1e-9);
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

struct Summary
{
    double rtf, perInstance, send, sum;
};

Summary summarise (const std::vector<Stretch>& runs)
{
    std::vector<double> a, b, c, d;
    for (auto& r : runs)
    {
        a.push_back (r.rtf);
        b.push_back (r.perInstance);
        c.push_back (r.send);
        d.push_back (r.sum);
    }
    return { median (a), median (b), median (c), median (d) };
}
} // namespace

int main (int argc, char** argv)
{
    if (! ensurePrivateShm (argc, argv))
        return 2;

    const auto options = parse (argc, argv);

    claphost::ClapLibrary sendLib (options.sendPath), sumLib (options.sumPath);
    if (! sendLib.ok() || ! sumLib.ok())
    {
        std::fprintf (stderr, "cannot load the plug-ins: %s %s\n", sendLib.error.c_str(), sumLib.error.c_str());
        return 1;
    }

    std::unique_ptr<claphost::ClapLibrary> baseLib;
    baseLib = std::make_unique<claphost::ClapLibrary> (options.baseline);
    if (! baseLib->ok())
    {
        std::printf ("baseline missing (%s): install the Debian package zam-plugins; measuring ZQR alone\n",
                     baseLib->error.c_str());
        baseLib.reset();
    }

    std::printf ("session: 1 ZQR Sum + %d ZQR Sends on one Bus, %.0f Hz stereo, shuffled order, one core\n", kSends, kRate);
    if (baseLib != nullptr)
        std::printf ("baseline: %d x %s in the same run\n", kSends + 1, options.baseline.c_str());
    std::printf ("%.1f s of audio per stretch, median of %d stretches, alternating ZQR and baseline\n\n",
                 options.seconds, options.repeats);
    std::printf ("%6s | %8s %9s %9s %9s | %8s %9s | %9s\n", "block", "ZQR RTF", "ns/inst", "Send ns", "Sum ns",
                 "base RTF", "ns/inst", "ZQR/base");

    struct Row { uint32_t block; Summary zqr; Summary base; bool haveBase; };
    std::vector<Row> rows;

    for (const auto block : options.blocks)
    {
        // The Sum compresses the group hard; its Sends carry loud beat-driven tracks.
        SessionRig zqr ({ { &sumLib, "ZQR Sum", 1, { { "Threshold", -30.0 }, { "Ratio", 4.0 }, { "Cohesion", 50.0 } } },
                          { &sendLib, "ZQR Send", kSends, {} } },
                        kRate, block, 0x5e551011);
        if (! zqr.ok())
        {
            std::fprintf (stderr, "%s\n", zqr.getError().c_str());
            return 1;
        }

        std::unique_ptr<SessionRig> base;
        if (baseLib != nullptr)
        {
            base = std::make_unique<SessionRig> (std::vector<SessionRig::Role> {
                                                     { baseLib.get(), "ZamCompX2", kSends + 1, { { "Threshold", -30.0 }, { "Ratio", 4.0 } } } },
                                                 kRate, block, 0x5e551011);
            if (! base->ok())
            {
                std::fprintf (stderr, "baseline: %s\n", base->getError().c_str());
                base.reset();
            }
        }

        // Warm up: caches, every delay line, the Sum found by every Send, and every page of
        // the bridge's rings touched once (a ring holds 65536 samples).
        zqr.run (1.5);
        if (base != nullptr)
            base->run (1.5);

        std::vector<Stretch> zqrRuns, baseRuns;
        for (int r = 0; r < options.repeats; ++r)
        {
            zqrRuns.push_back (figures (zqr, zqr.run (options.seconds), 1, 0));
            if (base != nullptr)
                baseRuns.push_back (figures (*base, base->run (options.seconds), -1, -1));
        }

        Row row { block, summarise (zqrRuns), {}, base != nullptr };
        if (row.haveBase)
            row.base = summarise (baseRuns);
        rows.push_back (row);

        if (row.haveBase)
            std::printf ("%6u | %8.1f %9.1f %9.1f %9.1f | %8.1f %9.1f | %9.2f\n", block, row.zqr.rtf, row.zqr.perInstance,
                         row.zqr.send, row.zqr.sum, row.base.rtf, row.base.perInstance,
                         row.zqr.perInstance / row.base.perInstance);
        else
            std::printf ("%6u | %8.1f %9.1f %9.1f %9.1f | %8s %9s | %9s\n", block, row.zqr.rtf, row.zqr.perInstance,
                         row.zqr.send, row.zqr.sum, "-", "-", "-");
        std::fflush (stdout);
    }

    // Targets.
    const Row* r32 = nullptr;
    const Row* r64 = nullptr;
    const Row* r256 = nullptr;
    for (auto& r : rows)
    {
        if (r.block == 32) r32 = &r;
        if (r.block == 64) r64 = &r;
        if (r.block == 256) r256 = &r;
    }
    std::printf ("\ntargets:\n");
    if (r64 != nullptr)
        std::printf ("  session RTF at block 64 >= 30: %.1f %s\n", r64->zqr.rtf, r64->zqr.rtf >= 30 ? "met" : "NOT met");
    if (r32 != nullptr)
        std::printf ("  session RTF at block 32 >= 20: %.1f %s\n", r32->zqr.rtf, r32->zqr.rtf >= 20 ? "met" : "NOT met");
    if (r64 != nullptr && r64->haveBase)
    {
        const double q = r64->zqr.perInstance / r64->base.perInstance;
        std::printf ("  per-instance cost at block 64 <= 0.7 x baseline: %.2f x %s\n", q, q <= 0.7 ? "met" : "NOT met");
    }
    if (r64 != nullptr && r256 != nullptr)
    {
        const double q = r64->zqr.send / r256->zqr.send;
        std::printf ("  Send per frame, block 64 / block 256 <= 1.3: %.2f %s\n", q, q <= 1.3 ? "met" : "NOT met");
    }
    return 0;
}
