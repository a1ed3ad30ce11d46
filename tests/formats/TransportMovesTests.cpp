// The group through every transport move a mixing engineer makes, in every format, through
// each format's own host interface: start mid-song after a loud pass, stop and start
// elsewhere, locates back and forward (nearer and farther than the bridge's ring), a short
// loop wrapped several times, and slots taken over from a former Sum or a former session.
//
// Two Sends (one per track) and a Sum with full Cohesion, all of one format. The song is loud
// on both tracks for its first 8 s and quiet after. Every row measures the gain each Send
// applied, window by window, against the audio it delayed:
//  - on quiet material after a start or a take-over, no more than 0.5 dB of reduction;
//  - across a locate or a loop wrap on steady loud material, never more than 3 dB back
//    towards 0 dB from the steady reduction before the move, and back within 1 dB of it
//    20 ms plus one block after the move.

#include "tests/formats/HostedTrack.h"
#include "tests/plugin/GroupScenario.h"
#include "tests/plugin/Watchdog.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>

using namespace zqrtest;

namespace
{
constexpr double kRate = 48000.0;
constexpr int64_t kSecond = 48000;
constexpr int64_t kLoudEnd = 8 * kSecond;
constexpr int kWindow = 240; // 5 ms

float songSample (int track, int64_t position)
{
    // In the loud part the first track drives the group and the second, below the threshold
    // on its own, is pulled down with it: its reduction is the group's alone.
    const double amplitude = position >= kLoudEnd ? 0.005 : (track == 0 ? 0.5 : 0.02);
    const double hz = track == 0 ? 440.0 : 660.0;
    return (float) (amplitude * std::sin (2.0 * M_PI * hz * (double) position / kRate));
}

// One instance of either plug-in in one format, processed as its host would; the Sum is
// restored from a session that set threshold -30 dB and Cohesion 100 %.
std::unique_ptr<HostedTrack> makeTrack (Format format, bool sum, int block)
{
    static const auto sumState = clapMadeState (kSum, [] (PluginInstance& p) {
        InputEvents events;
        events.addParamValue (p.idOf ("Threshold"), -30.0);
        events.addParamValue (p.idOf ("Cohesion"), 100.0);
        p.flush (&events, nullptr);
    });
    auto track = std::make_unique<HostedTrack> (format, sum ? kSum : kSend, block);
    EXPECT_TRUE (track->ok());
    if (sum)
        EXPECT_TRUE (track->loadState (sumState));
    return track;
}

// A stretch of the session: `blocks` blocks from `position`, advancing while playing and
// standing still while stopped, as hosts report a stopped transport.
struct Segment
{
    int64_t position;
    int64_t samples;
    bool playing;
    bool measured = false;
    bool secondSendJoins = false; // the second track's Send is added as this segment starts
};

enum class Expect { quiet, steady };

struct Move
{
    const char* name;
    // Run, with fresh instances, before the measured session; the slots are claimed again in
    // the order given, so rings keep what the former session left there.
    std::vector<Segment> formerSession;
    bool formerSumClaimsFirst, sumClaimsFirst;
    std::vector<Segment> session;
    Expect expect;
    bool formerSecondSendFirst = false;
};

// The group of one session: two Sends and a Sum, created in the order a take-over needs.
struct Group
{
    Group (Format format, int block, bool sumFirst, bool secondSendLater = false, bool secondSendFirst = false)
    {
        if (sumFirst)
            sum = makeTrack (format, true, block);
        if (secondSendFirst)
            sends[1] = makeTrack (format, false, block);
        sends[0] = makeTrack (format, false, block);
        if (! secondSendLater && ! secondSendFirst)
            sends[1] = makeTrack (format, false, block);
        if (! sumFirst)
            sum = makeTrack (format, true, block);
    }
    std::unique_ptr<HostedTrack> sends[2], sum;
};

// What one Send delayed and applied, sample by sample in processing order.
struct TrackLog
{
    std::vector<float> in, out;
    std::vector<bool> measured;
    std::vector<size_t> segmentStart; // processing index where each sample's segment began
};

void runSession (Group& group, const std::vector<Segment>& segments, int block, TrackLog* logs,
                 const std::function<std::unique_ptr<HostedTrack>()>& makeSend = {})
{
    StereoBlock blocks[3] { StereoBlock ((uint32_t) block), StereoBlock ((uint32_t) block), StereoBlock ((uint32_t) block) };
    int turn = 0;
    for (const auto& segment : segments)
    {
        const size_t start = logs != nullptr ? logs[0].in.size() : 0;
        if (segment.secondSendJoins)
            group.sends[1] = makeSend();
        for (int64_t done = 0; done < segment.samples; done += block)
        {
            const int64_t position = segment.playing ? segment.position + done : segment.position;
            for (int t = 0; t < 2; ++t)
                for (int i = 0; i < block; ++i)
                    blocks[t].in[0][(size_t) i] = blocks[t].in[1][(size_t) i]
                        = segment.playing && group.sends[t] != nullptr ? songSample (t, position + i) : 0.0f;
            // Tracks run in a different order every block, as on a host's several threads.
            HostedTrack* order[3] = { group.sends[0].get(), group.sends[1].get(), group.sum.get() };
            StereoBlock* buffers[3] = { &blocks[0], &blocks[1], &blocks[2] };
            std::rotate (order, order + (turn % 3), order + 3);
            std::rotate (buffers, buffers + (turn % 3), buffers + 3);
            ++turn;
            for (int k = 0; k < 3; ++k)
                if (order[k] != nullptr)
                    order[k]->process (buffers[k]->inPtrs.data(), buffers[k]->outPtrs.data(), block, position, segment.playing);
                else
                    std::fill (buffers[k]->out[0].begin(), buffers[k]->out[0].end(), 0.0f);
            if (logs != nullptr)
                for (int t = 0; t < 2; ++t)
                {
                    auto& log = logs[t];
                    log.in.insert (log.in.end(), blocks[t].in[0].begin(), blocks[t].in[0].end());
                    log.out.insert (log.out.end(), blocks[t].out[0].begin(), blocks[t].out[0].end());
                    log.measured.insert (log.measured.end(), (size_t) block, segment.measured);
                    log.segmentStart.insert (log.segmentStart.end(), (size_t) block, start);
                }
        }
    }
}

double rms (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / std::max (n, 1));
}

// Reduction in dB of each 5 ms window of output against the input it delayed (NaN where that
// input is silent: the delay still holds what a stopped transport passed).
std::vector<double> windowReductions (const TrackLog& log, int latency)
{
    std::vector<double> r;
    for (size_t w = (size_t) latency; w + kWindow <= log.out.size(); w += kWindow)
    {
        const double in = rms (log.in.data() + w - latency, kWindow);
        const double out = rms (log.out.data() + w, kWindow);
        r.push_back (in < 1e-4 ? NAN : 20.0 * std::log10 (in / std::max (out, 1e-12)));
    }
    return r;
}

bool windowMeasured (const TrackLog& log, int latency, size_t window)
{
    return log.measured[(size_t) latency + window * kWindow];
}

// Plays a loop from its start, through it once and then `wraps` more times.
void loop (std::vector<Segment>& s, int64_t start, int64_t length, int wraps)
{
    for (int i = 0; i <= wraps; ++i)
        s.push_back ({ start, length, true, i > 0 });
}

std::vector<Move> moves()
{
    const int64_t near = 30000, far = 100000; // nearer and farther than the 65,536-sample rings
    const int64_t at = 4 * kSecond;           // inside the loud part
    // The verse played before a steady row leaves a Sum's ring holding no reduction at every
    // position: a decision of another pass then shows as a dropout.
    const std::vector<Segment> verse { { 10 * kSecond, 2 * kSecond, true } };
    std::vector<Move> m;
    m.push_back ({ "start mid-song after a loud pass", {}, true, true,
                   { { 0, 3 * kSecond, true }, { 3 * kSecond, kSecond + kSecond / 5, false },
                     { 12 * kSecond, kSecond / 10, false }, { 12 * kSecond, kSecond, true, true } },
                   Expect::quiet });
    m.push_back ({ "stop in the verse, start elsewhere in it", {}, true, true,
                   { { 0, 3 * kSecond, true }, { 10 * kSecond, kSecond / 2, true }, { 10 * kSecond + kSecond / 2, kSecond + kSecond / 5, false },
                     { 14 * kSecond, kSecond, true, true } },
                   Expect::quiet });
    // Each locate lands outside what this play has covered: before where it began, or beyond.
    for (const auto& [name, target] : { std::pair { "locate back, near", at - near }, { "locate back, far", at - far },
                                        { "locate forward, near", at + kSecond + near },
                                        { "locate forward, far", at + kSecond + far } })
        m.push_back ({ name, verse, true, true, { { at, kSecond, true }, { target, kSecond / 2, true, true } },
                       Expect::steady });
    Move wrap { "loop of 0.5 s, wrapped four times", verse, true, true, {}, Expect::steady };
    loop (wrap.session, 3 * kSecond, 24576, 4); // whole blocks, as hosts split a block at the loop's end
    m.push_back (wrap);
    m.push_back ({ "Sends in the slots of a former session's Sum", { { 0, 3 * kSecond, true } }, true, false,
                   { { 12 * kSecond, kSecond, true, true } }, Expect::quiet });
    // The joining Send lands in the slot where the first track's Send played the chorus loud
    // in a former session.
    m.push_back ({ "a Send joins a playing session", { { 0, 3 * kSecond, true } }, true, true,
                   { { 12 * kSecond, kSecond / 2, true }, { 12 * kSecond + kSecond / 2, kSecond, true, true, true } },
                   Expect::quiet, true });
    m.push_back ({ "a restarted host plays the verse after the chorus", { { 0, 3 * kSecond, true } }, false, false,
                   { { 3 * kSecond, kSecond / 10, false }, { 12 * kSecond, kSecond, true, true } }, Expect::quiet });
    return m;
}

struct Case
{
    Format format;
    int block;
};

class TransportMoves : public ::testing::TestWithParam<Case>
{
protected:
    static void SetUpTestSuite() { group::isolateUserSettings(); }
};

TEST_P (TransportMoves, GainStaysTrueAcrossEveryMove)
{
    const Format format = GetParam().format;
    const int block = GetParam().block;
    Watchdog watchdog;
    for (const auto& move : moves())
    {
        SCOPED_TRACE (move.name);
        watchdog.arm (std::string (formatName (format)) + ", " + move.name, 60);
        if (! move.formerSession.empty())
        {
            Group former (format, block, move.formerSumClaimsFirst, false, move.formerSecondSendFirst);
            runSession (former, move.formerSession, block, nullptr);
        }
        const bool joins = std::any_of (move.session.begin(), move.session.end(),
                                        [] (const Segment& s) { return s.secondSendJoins; });
        Group group (format, block, move.sumClaimsFirst, joins);
        TrackLog logs[2];
        runSession (group, move.session, block, logs, [format, block] { return makeTrack (format, false, block); });
        watchdog.disarm();

        const int latency = (int) group.sends[0]->latency();
        ASSERT_EQ (latency, 4 * block);
        for (int t = 0; t < 2; ++t)
        {
            SCOPED_TRACE (t == 0 ? "track 1" : "track 2");
            const auto r = windowReductions (logs[t], latency);
            size_t firstMeasured = r.size();
            for (size_t w = 0; w < r.size(); ++w)
                if (windowMeasured (logs[t], latency, w))
                {
                    firstMeasured = w;
                    break;
                }
            ASSERT_LT (firstMeasured, r.size());

            if (move.expect == Expect::quiet)
            {
                double worst = 0.0;
                for (size_t w = firstMeasured; w < r.size(); ++w)
                    if (! std::isnan (r[w]))
                        worst = std::max (worst, r[w]);
                EXPECT_LE (worst, 0.5) << "reduction on quiet material, dB";
                std::printf ("%s, block %d, %s, track %d: at most %.2f dB on quiet material\n", formatName (format), block,
                             move.name, t + 1, worst);
                continue;
            }

            // The steady reduction: the 100 ms before the first move.
            double steady = 0.0;
            const size_t before = 20;
            ASSERT_GE (firstMeasured, before);
            for (size_t w = firstMeasured - before; w < firstMeasured; ++w)
                steady += r[w] / (double) before;
            ASSERT_GT (steady, 10.0) << "the loud part compresses";

            // Every measured segment starts with a move; each window is judged by the time
            // since the move before it.
            const size_t settle = (size_t) (0.02 * kRate) + (size_t) block;
            double lowest = steady, farthestSettled = 0.0;
            for (size_t w = firstMeasured; w < r.size(); ++w)
            {
                const size_t sample = (size_t) latency + w * kWindow;
                const size_t sinceMove = sample - logs[t].segmentStart[sample];
                if (std::isnan (r[w]))
                    continue;
                EXPECT_GE (r[w], steady - 3.0) << "window " << w << " dips towards 0 dB";
                lowest = std::min (lowest, r[w]);
                if (sinceMove >= settle)
                {
                    EXPECT_NEAR (r[w], steady, 1.0) << "window " << w << ", " << sinceMove << " samples after the move";
                    farthestSettled = std::max (farthestSettled, std::abs (r[w] - steady));
                }
            }
            std::printf ("%s, block %d, %s, track %d: steady %.2f dB, lowest %.2f dB, settled within %.2f dB\n",
                         formatName (format), block, move.name, t + 1, steady, lowest, farthestSettled);
        }
    }
}

std::vector<Case> cases()
{
    std::vector<Case> c;
    for (auto format : { Format::clap, Format::lv2, Format::vst3 })
        for (int block : { 64, 256, 1024 })
            c.push_back ({ format, block });
    return c;
}

INSTANTIATE_TEST_SUITE_P (EveryFormatAndBlock, TransportMoves, ::testing::ValuesIn (cases()),
                          [] (const auto& info) {
                              return std::string (formatName (info.param.format)) + "_block"
                                     + std::to_string (info.param.block);
                          });
} // namespace
