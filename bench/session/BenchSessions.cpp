/*
 * Loads one format's ZQR Send, ZQR Sum and baseline files and describes the two sessions built
 * from them. One session is ZQR's Sum with its Sends. The other is the same number of baseline
 * instances sharing the Sum's threshold and ratio.
 */
#include "bench/session/BenchSessions.h"

#include <cstdio>

std::unique_ptr<LoadedFormat> loadFormat (const FormatPaths& paths)
{
    auto f = std::make_unique<LoadedFormat>();
    f->paths = paths;
    f->send = openPluginFile (paths.format, paths.send, "ZQR Send");
    f->sum = openPluginFile (paths.format, paths.sum, "ZQR Sum");
    // Both ZQR files must load; the file objects exist even on failure, so their errors can be
    // printed together.
    if (! f->send->ok() || ! f->sum->ok())
    {
        std::fprintf (stderr, "%s: cannot load the plug-ins: %s %s\n", formatName (paths.format),
                      f->send->getError().c_str(), f->sum->getError().c_str());
        return nullptr;
    }
    f->base = openPluginFile (paths.format, paths.baseline, "ZamCompX2");
    if (! f->base->ok())
    {
        std::printf ("%s baseline missing (%s): install the Debian package zam-plugins; measuring ZQR alone\n",
                     formatName (paths.format), f->base->getError().c_str());
        // Without a baseline the format is still measured; callers find base as nullptr.
        f->base.reset();
    }
    return f;
}

std::vector<SessionRig::Role> zqrSession (LoadedFormat& format)
{
    // The Sum compresses the group hard; its Sends carry loud beat-driven tracks.
    return { { format.sum.get(), 1, { { "Threshold", -30.0 }, { "Ratio", 4.0 }, { "Cohesion", 50.0 } } },
             { format.send.get(), kBenchSends, {} } };
}

std::vector<SessionRig::Role> baselineSession (BenchPluginFile& baseline)
{
    // As many instances as the ZQR session has: every Send plus the Sum.
    return { { &baseline, kBenchSends + 1, { { "Threshold", -30.0 }, { "Ratio", 4.0 } } } };
}
