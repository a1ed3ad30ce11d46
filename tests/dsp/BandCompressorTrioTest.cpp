// The side-by-side run of a stereo owner's three detectors must leave exactly what calling
// processStereoSample on each instance, sample by sample, leaves.
#include "dsp/ZQRBandCompressorSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Params = ZQRBandCompressor::Params;
// Non-finite values placed into the test signal, so both paths have to agree on NaN and infinite
// input too.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Three compressors that share one Params; the test builds two such trios so that one runs through
// processTrio and the other one sample at a time, both from the same starting state.
struct Trio
{
    ZQRBandCompressor left, right, linked;

    explicit Trio (const Params& p)
    {
        // Each instance gets its parameters before prepare, in the same order, so the two trios
        // start out alike.
        for (auto* c : { &left, &right, &linked })
        {
            c->setParams (p);
            c->prepare (48000.0);
        }
    }
};

// A stereo signal that moves in and out of compression, with a few hostile samples.
void makeSignal (std::vector<float>& l, std::vector<float>& r)
{
    // 6000 samples in three stretches of 2000, with amplitudes 0.05, 0.9 and 0.2: quiet, then loud
    // enough to compress, then low enough to release.
    const int n = 6000;
    l.resize (n);
    r.resize (n);
    for (int i = 0; i < n; ++i)
    {
        const float swell = i < 2000 ? 0.05f : (i < 4000 ? 0.9f : 0.2f);
        l[(size_t) i] = swell * std::sin (0.03f * (float) i);
        // The right channel has its own frequency and phase and is scaled by 0.7, so the left,
        // right and linked detectors see different levels.
        r[(size_t) i] = 0.7f * swell * std::sin (0.011f * (float) i + 1.0f);
    }
    // A NaN in the quiet stretch, then +inf, a huge finite value and -inf in and around the loud
    // stretch.
    l[100] = kNaN;
    r[2100] = kInf;
    l[3000] = 1.0e30f;
    r[3001] = -kInf;
}

// Compares five state fields with exact equality, so even a rounding difference fails; which and
// at name the instance and the run's first sample.
void expectSameResults (const ZQRBandCompressor& a, const ZQRBandCompressor& b, const char* which, int at)
{
    EXPECT_EQ (a.levelDb, b.levelDb) << which << " at " << at;
    EXPECT_EQ (a.effectiveRatio, b.effectiveRatio) << which << " at " << at;
    EXPECT_EQ (a.collapseDb, b.collapseDb) << which << " at " << at;
    EXPECT_EQ (a.attacking, b.attacking) << which << " at " << at;
    EXPECT_EQ (a.releasing, b.releasing) << which << " at " << at;
}
} // namespace

TEST (BandCompressorTrio, MatchesThreeInstancesRunSampleBySample)
{
    struct Case { const char* name; Params p; };
    // Builds a Params from its defaults and applies one lambda's changes to it.
    auto make = [] (auto change) { Params p; change (p); return p; };
    const Case cases[] = {
        { "peak default", Params {} },
        { "hard knee, low threshold", make ([] (Params& p) { p.kneeDb = 0; p.thresholdDb = -40; p.ratio = 8; }) },
        { "rms", make ([] (Params& p) { p.detector = 1; }) },
        { "both filters", make ([] (Params& p) { p.hpfHz = 150; p.lpfHz = 5000; }) },
        { "high-pass only, rms", make ([] (Params& p) { p.hpfHz = 300; p.detector = 1; }) },
        { "collapse", make ([] (Params& p) { p.collapse = 1.0f; p.thresholdDb = -30; p.attackMs = 0.1f; }) },
        { "auto release", make ([] (Params& p) { p.autoRelease = true; p.releaseMs = 50; p.thresholdDb = -30; }) },
        { "everything but the adaptive curve", make ([] (Params& p) {
              p.autoRelease = true;
              p.collapse = 0.5f;
              p.detector = 1;
              p.hpfHz = 80;
              p.lpfHz = 12000;
              p.thresholdDb = -35;
          }) },
    };

    std::vector<float> l, r;
    makeSignal (l, r);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Trio trio (c.p), single (c.p);
        // Per-sample results that processTrio writes for the left, right and linked instances.
        std::vector<float> gl (l.size()), gr (l.size()), gk (l.size());
        ZQRBandCompressor::TrioRun run;
        // Running maxima that are never reset between runs; each run's check compares them with
        // the fields of the same reused TrioRun.
        float maxLevel = -180.0f, maxRatio = 0.0f;
        // 0 means neither state was seen, 1 attacking, 2 releasing; the last sample that had
        // either state wins, and attacking is tested first.
        int direction = 0;
        float linkedMaxLevel = -180.0f, linkedMaxCollapse = 0.0f;
        int linkedDirection = 0;

        // Runs of uneven length; the owner rewrites the ratio between some of them.
        for (int start = 0, len = 1; start < (int) l.size(); start += len, len = len % 61 + 7)
        {
            // Run lengths go 1, 8, 15, ... 64, then 64 % 61 + 7 = 10, 17, ...; the last run is
            // clipped so it ends at the signal's end.
            len = std::min (len, (int) l.size() - start);
            // Runs that start between 3000 and 3100 set the ratio on all six instances at the same
            // run boundary, so both paths see the change at the same point.
            if (start > 3000 && start < 3100)
                for (auto* comp : { &trio.left, &trio.right, &trio.linked, &single.left, &single.right, &single.linked })
                    comp->params.ratio = 2.5f;

            run.left = l.data() + start;
            run.right = r.data() + start;
            run.numSamples = len;
            run.reductionLeft = gl.data() + start;
            run.reductionRight = gr.data() + start;
            run.reductionLinked = gk.data() + start;
            // processTrio returns false when it declines a run (see the next test); ASSERT ends
            // this case at once.
            ASSERT_TRUE (ZQRBandCompressor::processTrio (trio.left, trio.right, trio.linked, run));

            for (int i = start; i < start + len; ++i)
            {
                // The reference run feeds the left instance l on both inputs, the right instance r
                // on both, and the linked instance l and r.
                EXPECT_EQ (gl[(size_t) i], single.left.processStereoSample (l[(size_t) i], l[(size_t) i])) << i;
                EXPECT_EQ (gr[(size_t) i], single.right.processStereoSample (r[(size_t) i], r[(size_t) i])) << i;
                EXPECT_EQ (gk[(size_t) i], single.linked.processStereoSample (l[(size_t) i], r[(size_t) i])) << i;
                maxLevel = std::max ({ maxLevel, single.left.levelDb, single.right.levelDb, single.linked.levelDb });
                maxRatio = std::max ({ maxRatio, single.left.effectiveRatio, single.right.effectiveRatio,
                                       single.linked.effectiveRatio });
                // The direction tracks only the left instance; the linked one has its own below.
                if (single.left.attacking)
                    direction = 1;
                else if (single.left.releasing)
                    direction = 2;
                linkedMaxLevel = std::max (linkedMaxLevel, single.linked.levelDb);
                linkedMaxCollapse = std::max (linkedMaxCollapse, single.linked.collapseDb);
                if (single.linked.attacking)
                    linkedDirection = 1;
                else if (single.linked.releasing)
                    linkedDirection = 2;
            }
            // After each run the state fields of each instance must match those of its
            // sample-by-sample twin.
            expectSameResults (trio.left, single.left, "left", start);
            expectSameResults (trio.right, single.right, "right", start);
            expectSameResults (trio.linked, single.linked, "linked", start);
            EXPECT_EQ (run.maxLevelDb, maxLevel);
            EXPECT_EQ (run.maxRatio, maxRatio);
            EXPECT_EQ (run.leftDirection, direction);
            EXPECT_EQ (run.linkedMaxLevelDb, linkedMaxLevel);
            EXPECT_EQ (run.linkedMaxCollapseDb, linkedMaxCollapse);
            EXPECT_EQ (run.linkedDirection, linkedDirection);
        }
        EXPECT_GT (*std::max_element (gk.begin(), gk.end()), 3.0f); // the signal did get compressed
    }
}

TEST (BandCompressorTrio, RefusesWhatItCannotRunSideBySide)
{
    struct Case { const char* name; Params p; bool differRatio; };
    // With the adaptive curve on, processTrio must decline even when all three instances share the
    // same settings.
    Params adaptive;
    adaptive.adaptive = true;
    const Case cases[] = {
        { "adaptive curve", adaptive, false },
        { "settings differ", Params {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Trio trio (c.p);
        if (c.differRatio)
            trio.right.params.ratio = 6.0f;
        const float in[4] = { 0.9f, 0.9f, 0.9f, 0.9f };
        // -1 marks the outputs, so any write by a declined call would show.
        float out[3][4] = { { -1, -1, -1, -1 }, { -1, -1, -1, -1 }, { -1, -1, -1, -1 } };
        ZQRBandCompressor::TrioRun run;
        run.left = in;
        run.right = in;
        run.numSamples = 4;
        run.reductionLeft = out[0];
        run.reductionRight = out[1];
        run.reductionLinked = out[2];
        EXPECT_FALSE (ZQRBandCompressor::processTrio (trio.left, trio.right, trio.linked, run));
        EXPECT_EQ (out[0][0], -1.0f);
        EXPECT_EQ (trio.linked.levelDb, -180.0f); // untouched
        // A declined call leaves the run's maximum at -180, the same floor the first test starts
        // its own maxima from.
        EXPECT_EQ (run.maxLevelDb, -180.0f);
    }
}
