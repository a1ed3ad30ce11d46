// The compressor against an independent model of its ballistics, at rates other than 48 kHz:
// every time constant (attack, release, the 10 ms RMS window, the auto-release trackers and
// their 30 ms / 500 ms deviation, the 3 dB blend scale) and the collapse factor 0.6, through
// each way a sample can take (the inline default path, the general path, the stereo trio).
#include "dsp/ZQRBandCompressorSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

namespace
{
using Params = ZQRBandCompressor::Params;

// Written from the description of the algorithm in double precision; filters off and the
// plain (non-adaptive) curve, which the other tests pin at 48 kHz.
class ReferenceCompressor
{
public:
    ReferenceCompressor (const Params& p, double rate) : params (p)
    {
        // Each time constant becomes a one-pole coefficient 1 - exp(-1 / (seconds * rate)), so a
        // step is followed to 1 - 1/e in that many seconds; 10 ms at 44100 Hz gives 1 -
        // exp(-1/441), about 0.00227.
        auto coefficient = [rate] (double seconds) { return 1.0 - std::exp (-1.0 / (seconds * rate)); };
        // The release in seconds; the 1 ms test on it decides both the plain release floor and
        // which branch the fast and slow times take.
        const double release = 0.001 * p.releaseMs;
        // Attack is floored at 0.1 ms, so a zero attack still gives a finite time constant.
        attack = coefficient (std::max (0.001 * p.attackMs, 0.0001));
        plainRelease = coefficient (release > 0.001 ? release : 0.001);
        // Fast release is a quarter of the release only when that quarter exceeds 0.5 ms; with 1.5
        // ms the quarter is 0.375 ms, so 0.5 ms is used.
        fastRelease = coefficient (release > 0.001 && 0.25 * release > 0.0005 ? 0.25 * release : 0.0005);
        // Slow release is four times the release, or 4 ms when the release is 1 ms or less; 60 ms
        // gives 240 ms.
        slowRelease = coefficient (release > 0.001 ? 4.0 * release : 0.004);
        rms = coefficient (0.010);
        fast10 = coefficient (0.010);
        slow300 = coefficient (0.300);
        devRise = coefficient (0.030);
        devFall = coefficient (0.500);
        base80 = coefficient (0.080);
        transientRise = coefficient (0.002);
        transientFall = coefficient (0.120);
    }

    // Returns the linked gain reduction in dB for one stereo pair: one level taken from both
    // channels drives a single envelope.
    double process (double left, double right)
    {
        double level;
        // Detector 1 is the mean square of each channel over the 10 ms window, taking the louder
        // one; any other value takes the larger instantaneous magnitude. The floors are -120 dB
        // for power and -180 dB for amplitude, keeping log10 finite on silence.
        if (params.detector == 1)
        {
            meanL += rms * (left * left - meanL);
            meanR += rms * (right * right - meanR);
            level = 10.0 * std::log10 (std::max ({ meanL, meanR, 1.0e-12 }));
        }
        else
        {
            level = 20.0 * std::log10 (std::max ({ std::abs (left), std::abs (right), 1.0e-9 }));
        }

        // Static curve on the overshoot x: unchanged below the knee, quadratic inside it, slope
        // 1/r above it. With threshold -30, ratio 8, knee 4 and a level of -20, x = 10 gives y =
        // 1.25 and a target of 8.75 dB.
        const double r = params.ratio, w = params.kneeDb, x = level - params.thresholdDb;
        double y = x / r;
        if (x <= -w / 2.0)
            y = x;
        else if (x < w / 2.0)
            y = x + (1.0 / r - 1.0) * (x + w / 2.0) * (x + w / 2.0) / (2.0 * w);
        const double target = std::max (x - y, 0.0);

        double release = plainRelease;
        // The trackers move only while the target exceeds 0.01 dB, so in silence the deviation,
        // and with it the blended release, stays where the programme left it.
        if (params.autoRelease)
        {
            if (target > 0.01)
            {
                fast += fast10 * (target - fast);
                slow += slow300 * (target - slow);
                const double d = std::abs (fast - slow);
                // The deviation rises with 30 ms and falls with 500 ms, so a reduction that keeps
                // moving holds it up.
                deviation += (deviation < d ? devRise : devFall) * (d - deviation);
            }
            // A deviation of 0 gives the slow release and 3 dB or more the fast one; 1.5 dB gives
            // the coefficient halfway between them.
            release = slowRelease + (fastRelease - slowRelease) * std::clamp (deviation / 3.0, 0.0, 1.0);
        }

        // The 80 ms baseline runs on every sample, even with collapse off.
        base += base80 * (target - base);
        if (params.collapse > 0.001f)
        {
            // Only a target more than 3 dB above the baseline adds extra reduction, scaled by
            // collapse * 0.6 and capped at 4 dB; with collapse 1, a 20 dB jump from a baseline of
            // 0 gives 0.6 * 17 = 10.2, which is capped to 4.
            const double goal = std::min (params.collapse * 0.6 * std::max (target - base - 3.0, 0.0), 4.0);
            // The extra reduction rises with 2 ms and falls with 120 ms.
            extra += (extra < goal ? transientRise : transientFall) * (goal - extra);
        }

        const double delta = target - env;
        // Attack when the target is above the envelope, otherwise the release, which is the
        // blended one when auto release is on.
        env += delta * (delta > 0.0 ? attack : release);
        collapseDb = extra;
        // The reported reduction is the envelope plus the collapse extra, never below zero.
        return std::max (env + extra, 0.0);
    }

    // The collapse extra from the last process call, compared against the compressor's own
    // collapseDb.
    double collapseDb = 0.0;

private:
    Params params;
    double attack, plainRelease, fastRelease, slowRelease, rms, fast10, slow300, devRise, devFall, base80,
        transientRise, transientFall;
    // All state starts at zero, because the comparison begins at the very first sample of a
    // freshly prepared compressor.
    double meanL = 0, meanR = 0, env = 0, fast = 0, slow = 0, deviation = 0, base = 0, extra = 0;
};

// A tone whose level the reduction has to follow: jumps every 41 ms (attack, release,
// transients), a long steady stretch (the auto-release trackers converge and the deviation
// falls), a release, a gentle 4 dB wobble (a deviation inside the 3 dB blend range) and a
// final release.
std::vector<float> programme (double rate, double hz, double phase)
{
    // Step levels in dBFS, cycled every 41 ms during the first half second; t = 0.1 s gives index
    // 2, which is -20 dB.
    static const float jumpsDb[] = { -40, -6, -20, -3, -30, -12, -1, -45, -8, -25, -2, -35 };
    auto levelDb = [] (double t)
    {
        if (t < 0.5)
            return jumpsDb[(size_t) (t / 0.041) % std::size (jumpsDb)];
        if (t < 1.7)
            return -3.0f;
        if (t < 1.95)
            return -45.0f;
        // The wobble alternates between -10 and -14 dB every 60 ms.
        if (t < 2.45)
            return (int) (t / 0.06) % 2 == 0 ? -10.0f : -14.0f;
        return -45.0f;
    };
    // 2.7 seconds of samples; at 44100 Hz that is 119070.
    const int n = (int) (2.7 * rate);
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / rate;
        // Dividing by 20 turns the dB level into an amplitude for the sine. The two channels use
        // different frequencies and phases, so the louder channel keeps changing and the linked
        // maximum is exercised.
        v[(size_t) i] = std::pow (10.0f, levelDb (t) / 20.0f) * (float) std::sin (2.0 * M_PI * hz * t + phase);
    }
    return v;
}

struct ReferenceCase
{
    const char* name;
    double rate;
    Params params;
};

std::ostream& operator<< (std::ostream& os, const ReferenceCase& c) { return os << c.name << " at " << c.rate; }

// Threshold -30, ratio 8 and knee 4 put the programme's loud steps well over the threshold; at -1
// dBFS, x = 29 gives a target of about 25.4 dB.
Params make (uint32_t detector, bool autoRelease, float collapse, float attackMs = 3.0f, float releaseMs = 60.0f)
{
    Params p;
    p.thresholdDb = -30.0f;
    p.ratio = 8.0f;
    p.kneeDb = 4.0f;
    p.attackMs = attackMs;
    p.releaseMs = releaseMs;
    p.detector = detector;
    p.autoRelease = autoRelease;
    p.collapse = collapse;
    return p;
}

class BandCompressorReference : public ::testing::TestWithParam<ReferenceCase> {};

// Tight enough that a time constant off by a few per cent, or taken at another rate, shows.
constexpr double kToleranceDb = 0.02;

TEST_P (BandCompressorReference, EveryPathFollowsTheModelAtThisRate)
{
    const auto& c = GetParam();
    const auto left = programme (c.rate, 997.0, 0.0);
    const auto right = programme (c.rate, 1511.0, 1.0);
    const size_t n = left.size();

    // One linked model serves both the single-instance path and the trio's linked lane.
    ReferenceCompressor refLinked (c.params, c.rate);
    ZQRBandCompressor single;
    single.setParams (c.params);
    single.prepare (c.rate);

    std::vector<float> got (n);
    std::vector<double> expected (n), expectedCollapse (n);
    double worst = 0.0, worstCollapse = 0.0, largest = 0.0;
    size_t worstAt = 0;
    for (size_t i = 0; i < n; ++i)
    {
        expected[i] = refLinked.process (left[i], right[i]);
        expectedCollapse[i] = refLinked.collapseDb;
        got[i] = single.processStereoSample (left[i], right[i]);
        if (std::abs (got[i] - expected[i]) > worst)
        {
            worst = std::abs (got[i] - expected[i]);
            worstAt = i;
        }
        // Collapse is compared on every sample here; in the trio below it is compared only at
        // block ends.
        worstCollapse = std::max (worstCollapse, std::abs (single.collapseDb - expectedCollapse[i]));
        largest = std::max (largest, expected[i]);
    }
    EXPECT_LT (worst, kToleranceDb) << "sample " << worstAt << ": " << got[worstAt] << " instead of " << expected[worstAt];
    EXPECT_LT (worstCollapse, kToleranceDb);
    // Guards against a pass that proves nothing, where the programme never went far over the
    // threshold.
    EXPECT_GT (largest, 10.0) << "the programme did get compressed";

    // The stereo trio: its linked lane follows the same model.
    ZQRBandCompressor trioLeft, trioRight, trioLinked;
    // All three instances get the same settings, but only the linked lane is checked against the
    // model.
    for (auto* comp : { &trioLeft, &trioRight, &trioLinked })
    {
        comp->setParams (c.params);
        comp->prepare (c.rate);
    }
    std::vector<float> reductionLeft (n), reductionRight (n), reductionLinked (n);
    ZQRBandCompressor::TrioRun run;
    worst = 0.0;
    // Blocks of 64 samples with a shorter last block; 119070 samples end with 30.
    for (size_t start = 0; start < n; start += 64)
    {
        const int len = (int) std::min<size_t> (64, n - start);
        run.left = left.data() + start;
        run.right = right.data() + start;
        run.numSamples = len;
        run.reductionLeft = reductionLeft.data() + start;
        run.reductionRight = reductionRight.data() + start;
        run.reductionLinked = reductionLinked.data() + start;
        // processTrio reports failure through its return value, and ASSERT stops the test at the
        // first false.
        ASSERT_TRUE (ZQRBandCompressor::processTrio (trioLeft, trioRight, trioLinked, run));
        for (size_t i = start; i < start + (size_t) len; ++i)
            worst = std::max (worst, std::abs (reductionLinked[i] - expected[i]));
        // collapseDb can only be read after each block, so it is matched to the model's value at
        // the block's last sample.
        worstCollapse = std::abs (trioLinked.collapseDb - expectedCollapse[start + (size_t) len - 1]);
        ASSERT_LT (worstCollapse, kToleranceDb) << "trio collapse at " << start;
    }
    EXPECT_LT (worst, kToleranceDb) << "trio";
}

// Rates from 22050 to 96000 Hz cover each time constant off 48 kHz; the last case turns on RMS,
// auto release and collapse together.
INSTANTIATE_TEST_SUITE_P (
    Rates, BandCompressorReference,
    ::testing::Values (ReferenceCase { "peak", 44100.0, make (0, false, 0.0f) },
                       ReferenceCase { "peak", 96000.0, make (0, false, 0.0f) },
                       ReferenceCase { "peak, slow attack", 22050.0, make (0, false, 0.0f, 30.0f, 300.0f) },
                       ReferenceCase { "rms", 44100.0, make (1, false, 0.0f) },
                       ReferenceCase { "rms", 96000.0, make (1, false, 0.0f) },
                       ReferenceCase { "auto release", 44100.0, make (0, true, 0.0f) },
                       ReferenceCase { "auto release", 96000.0, make (0, true, 0.0f) },
                       ReferenceCase { "auto release, long", 48000.0, make (0, true, 0.0f, 1.0f, 400.0f) },
                       ReferenceCase { "collapse", 44100.0, make (0, false, 1.0f, 20.0f) },
                       ReferenceCase { "collapse", 96000.0, make (0, false, 0.5f, 20.0f) },
                       ReferenceCase { "collapse", 48000.0, make (0, false, 0.8f, 20.0f) },
                       ReferenceCase { "everything", 88200.0, make (1, true, 0.7f, 10.0f, 120.0f) }));
} // namespace
