#pragma once

// Two Sends on Bus 0 — one loud, one quiet — and a Sum with full Cohesion: the quiet track
// must be compressed by what the loud one does. Shared by the in-process test and the
// second-process Sum peer.

#include "tests/plugin/ClapTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

namespace zqrtest::group
{
    constexpr double kRate = 48000.0;
    constexpr uint32_t kBlock = 256;
    constexpr int kBlocks = 400;
    constexpr int kMeasuredBlocks = 100;   // the tail, long after the group has settled

    inline float loud (int64_t pos)  { return 0.5f * (float) std::sin (2.0 * M_PI * 440.0 * (double) pos / kRate); }
    inline float quiet (int64_t pos) { return 0.01f * (float) std::sin (2.0 * M_PI * 660.0 * (double) pos / kRate); }

    inline void configureSum (PluginInstance& sum)
    {
        InputEvents events;
        events.addParamValue (sum.idOf ("Threshold"), -30.0);
        events.addParamValue (sum.idOf ("Ratio"), 10.0);
        events.addParamValue (sum.idOf ("Cohesion"), 100.0);
        events.addParamValue (sum.idOf ("Bus"), 0.0);
        sum.flush (&events, nullptr);
    }

    inline void fill (StereoBlock& block, int64_t pos, float (*signal) (int64_t))
    {
        for (uint32_t i = 0; i < kBlock; ++i)
            block.in[0][i] = block.in[1][i] = signal (pos + i);
    }

    // Accumulates input and output energy of one track over the measured blocks.
    struct Meter
    {
        double in = 0.0, out = 0.0;

        // Any block with per-channel `in` and `out` sample vectors (StereoBlock, TrackBuffers).
        template <typename Block>
        void add (const Block& b)
        {
            for (size_t c = 0; c < b.in.size(); ++c)
                for (size_t i = 0; i < b.in[c].size(); ++i)
                {
                    in += (double) b.in[c][i] * b.in[c][i];
                    out += (double) b.out[c][i] * b.out[c][i];
                }
        }

        double reductionDb() const { return 10.0 * std::log10 (in / std::max (out, 1e-30)); }
    };

    // Rewrites the user settings file under HOME: update check and quick-start card off, plus
    // any extra <VALUE> lines.
    inline void writeUserSettings (const std::string& extraValues = {})
    {
        const char* home = std::getenv ("HOME");
        if (home == nullptr)
            return;
        const std::string dir = std::string (home) + "/ZQR";
        std::system (("mkdir -p '" + dir + "'").c_str());
        std::ofstream (dir + "/ZQR.settings")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
               "  <VALUE name=\"checkForUpdates\" val=\"0\"/>\n  <VALUE name=\"sum_tutorialSeen\" val=\"1\"/>\n"
               "  <VALUE name=\"send_tutorialSeen\" val=\"1\"/>\n"
            << extraValues << "</PROPERTIES>\n";
    }

    // Points HOME at a fresh folder, so tests never touch the user's settings file or the
    // network.
    inline void isolateUserSettings()
    {
        char pattern[] = "/tmp/zqr-clap-home-XXXXXX";
        const char* home = mkdtemp (pattern);
        if (home == nullptr)
            return;
        setenv ("HOME", home, 1);
        writeUserSettings();

        static std::string made;
        if (made.empty())
            std::atexit ([] { std::system (("rm -rf '" + made + "'").c_str()); });
        else
            std::system (("rm -rf '" + made + "'").c_str());
        made = home;
    }
}
