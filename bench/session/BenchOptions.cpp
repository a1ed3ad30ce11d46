/*
 * Turns the command line into BenchOptions by reading argv in key and value pairs from argv[1].
 * Each format's plug-in paths start from the locations this build was configured with, plus the
 * baseline's install location, and options edit them in place. Only after every option is read are
 * the chosen formats copied out, in the order named. So --baseline or --plugins given after
 * --formats still apply. Anything unrecognised sets help, while --help or a key with no value also
 * stops parsing.
 */
#include "bench/session/BenchOptions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace
{
// Splits on commas and drops empty items, so "32,,64," gives {"32","64"} and an empty value gives
// an empty list.
std::vector<std::string> splitList (const std::string& value)
{
    std::vector<std::string> items;
    std::stringstream list (value);
    for (std::string item; std::getline (list, item, ',');)
        if (! item.empty())
            items.push_back (item);
    return items;
}

// Keeps only the last path component and puts it under folder: ("/x", "/a/b/ZQR Send.clap") gives
// "/x/ZQR Send.clap"; a path with no slash is used whole.
std::string inFolder (const std::string& folder, const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return folder + "/" + (slash == std::string::npos ? path : path.substr (slash + 1));
}

// The entry for f, or nullptr when the list has none.
FormatPaths* find (std::vector<FormatPaths>& all, BenchFormat f)
{
    for (auto& p : all)
        if (p.format == f)
            return &p;
    return nullptr;
}
} // namespace

BenchOptions parseBenchOptions (int argc, char** argv)
{
    BenchOptions o;
    // One entry per format: ZQR's Send and Sum as configured for this build, and the baseline at
    // its system location; the options below edit these entries.
    std::vector<FormatPaths> all {
        { BenchFormat::clap, ZQR_SEND_CLAP, ZQR_SUM_CLAP, "/usr/lib/clap/ZamCompX2.clap" },
        { BenchFormat::lv2, ZQR_SEND_LV2, ZQR_SUM_LV2, "/usr/lib/lv2/ZamCompX2.lv2" },
        { BenchFormat::vst3, ZQR_SEND_VST3, ZQR_SUM_VST3, "/usr/lib/vst3/ZamCompX2.vst3" },
    };
    // All three formats by default; --formats replaces this list and so sets the report order.
    std::vector<BenchFormat> chosen { BenchFormat::clap, BenchFormat::lv2, BenchFormat::vst3 };

    for (int i = 1; i < argc; ++i)
    {
        const std::string key = argv[i];
        // A key with nothing after it counts as a request for help and ends parsing, as --help
        // does; options already read keep their effect.
        if (key == "--help" || key == "-h" || i + 1 >= argc)
        {
            o.help = true;
            break;
        }
        const std::string value = argv[++i];
        if (key == "--blocks")
        {
            o.blocks.clear();
            // A repeated --blocks replaces the earlier list, and each size is at least 1: atoi
            // gives 0 for text that is no number, so "abc" becomes 1.
            for (auto& item : splitList (value))
                o.blocks.push_back ((uint32_t) std::max (1, std::atoi (item.c_str())));
        }
        else if (key == "--formats")
        {
            // An unknown name sets help but the known names in the same list are still kept, and a
            // name given twice is measured twice.
            chosen.clear();
            for (auto& item : splitList (value))
            {
                if (item == "clap") chosen.push_back (BenchFormat::clap);
                else if (item == "lv2") chosen.push_back (BenchFormat::lv2);
                else if (item == "vst3") chosen.push_back (BenchFormat::vst3);
                else o.help = true;
            }
        }
        else if (key == "--seconds")
            o.seconds = std::max (0.1, std::atof (value.c_str()));
        else if (key == "--repeats")
            o.repeats = std::max (1, std::atoi (value.c_str()));
        else if (key == "--baseline")
            find (all, BenchFormat::clap)->baseline = value;
        else if (key == "--lv2-baseline")
            find (all, BenchFormat::lv2)->baseline = value;
        else if (key == "--vst3-baseline")
            find (all, BenchFormat::vst3)->baseline = value;
        else if (key == "--plugins")
        {
            // Only the ZQR files move to the new folder; the baselines keep their paths.
            for (auto& p : all)
            {
                p.send = inFolder (value, p.send);
                p.sum = inFolder (value, p.sum);
            }
        }
        else if (key == "--dump")
            o.dumpDir = value;
        else if (key == "--compare")
            o.compareDir = value;
        else if (key == "--check-seconds")
            o.checkSeconds = std::max (0.1, std::atof (value.c_str()));
        else
            o.help = true;
    }
    // Copies taken here, after all options, so every earlier edit of all is included.
    for (auto f : chosen)
        o.formats.push_back (*find (all, f));
    return o;
}

void printBenchUsage()
{
    std::printf (
        "zqr_session_bench [--formats clap,lv2,vst3] [--blocks 32,64,256] [--seconds 2] [--repeats 9]\n"
        "                  [--plugins DIR] [--baseline CLAP] [--lv2-baseline BUNDLE] [--vst3-baseline BUNDLE]\n"
        "                  [--dump DIR | --compare DIR] [--check-seconds 2]\n"
        "  --plugins DIR   another build's plug-ins: \"ZQR Send.clap\", \"ZQR Sum.clap\" and the LV2 and VST3\n"
        "                  bundles under the names this build gives them\n"
        "  --dump DIR      no timing: writes every instance's output of a fixed stretch from a fresh session\n"
        "                  (per format and block, raw float32, interleaved stereo, Sum first) and its peak\n"
        "  --compare DIR   no timing: the same stretch against a dump, largest difference per format and block\n");
}
