// Sends and Sums in one process, meeting only through a private bridge region, run block by
// block like a host would: one shared playing transport, a different track order every block.
// Every output is checked against a reference computed here from the tracks' own audio.

#include "SumRig.h"
#include "dsp/ZQRBandCompressorSample.h"
#include "send/ZQRSendProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <random>

using namespace sumtest;

namespace
{
constexpr int kBlock = 256;
constexpr double kRate = 48000.0;
constexpr int kLatency = 4 * kBlock;
// Tracks stay silent at first, so every instance has met every other before audio arrives.
constexpr int64_t kAudioStart = 2 * kBlock;

using Input = std::function<float (int64_t position, int channel)>;

// A pumping stereo tone: the level swings, so the reduction keeps moving.
Input pumpingTone (float amplitude, double hz, double swingHz)
{
    return [=] (int64_t p, int ch) {
        if (p < kAudioStart)
            return 0.0f;
        const double t = (double) p / kRate;
        const double swing = 0.55 + 0.45 * std::sin (2.0 * juce::MathConstants<double>::pi * swingHz * t);
        const double phase = ch == 0 ? 0.0 : 0.7;
        return (float) (amplitude * swing * std::sin (2.0 * juce::MathConstants<double>::pi * hz * t + phase));
    };
}

struct Track
{
    std::unique_ptr<ZQRSendProcessor> send;
    Input input;
    std::vector<float> out[2];   // output by host position

    void setParam (const char* id, float plain)
    {
        auto* p = send->getParameterTree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }
};

class Group
{
public:
    explicit Group (uint32_t seed = 20261213) : rng (seed) { juce::Random::getSystemRandom().setSeed ((juce::int64) seed); }

    ~Group()
    {
        for (auto& t : tracks)
            t.send->setPlayHead (nullptr);
        for (auto& s : sums)
            s->setPlayHead (nullptr);
    }

    Track& addSend (Input input, int bus = 0)
    {
        tracks.push_back ({ std::make_unique<ZQRSendProcessor>(), std::move (input), {} });
        auto& t = tracks.back();
        t.setParam ("bus", (float) bus);
        t.send->setPlayHead (&head);
        t.send->prepareToPlay (kRate, kBlock);
        return t;
    }

    // A second instance restored from the first one's saved state: same identity.
    Track& addDuplicateOf (Track& original)
    {
        juce::MemoryBlock state;
        original.send->getStateInformation (state);
        auto& copy = addSend (original.input);
        copy.send->setStateInformation (state.getData(), (int) state.getSize());
        return copy;
    }

    ZQRSumProcessor& addSum (int bus = 0)
    {
        sums.push_back (std::make_unique<ZQRSumProcessor>());
        auto& sum = *sums.back();
        auto* p = sum.apvts.getParameter ("bus");
        p->setValueNotifyingHost (p->convertTo0to1 ((float) bus));
        sum.setPlayHead (&head);
        sum.prepareToPlay (kRate, kBlock);
        return sum;
    }

    static void setSumParam (ZQRSumProcessor& sum, const char* id, float plain)
    {
        auto* p = sum.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // One host block for every instance, in a shuffled order; the Sums' tracks are blank.
    void runBlock (bool playing = true)
    {
        head.set (position, playing);
        std::vector<int> order (tracks.size() + sums.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = (int) i;
        std::shuffle (order.begin(), order.end(), rng);

        for (int index : order)
        {
            if (index >= (int) tracks.size())
            {
                juce::AudioBuffer<float> blank (2, kBlock);
                blank.clear();
                sums[(size_t) index - tracks.size()]->processBlock (blank, midi);
                continue;
            }
            auto& t = tracks[(size_t) index];
            juce::AudioBuffer<float> buffer (2, kBlock);
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < kBlock; ++k)
                    buffer.setSample (ch, k, t.input (position + k, ch));
            t.send->processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& out = t.out[ch];
                out.resize ((size_t) std::max<int64_t> ((int64_t) out.size(), position + kBlock));
                std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + kBlock, out.begin() + position);
            }
        }
        if (playing)
            position += kBlock;
    }

    void run (int blocks, bool playing = true)
    {
        for (int b = 0; b < blocks; ++b)
            runBlock (playing);
    }

    std::deque<Track> tracks;   // stable references while tracks are added
    std::vector<std::unique_ptr<ZQRSumProcessor>> sums;
    SettablePlayHead head;
    juce::MidiBuffer midi;
    std::mt19937 rng;
    int64_t position = 0;
};

// The joint decision computed independently: weighted sum of the tracks' audio into a fresh
// compressor trio with the Sum's settings, blended by LR Link.
struct JointReference
{
    JointReference (std::vector<std::pair<const Input*, float>> weightedInputs, ZQRBandCompressor::Params params,
                    float link, int64_t length)
    {
        ZQRBandCompressor left, right, linked;
        for (auto* c : { &left, &right, &linked })
        {
            c->prepare (kRate);
            c->setParams (params);
        }
        for (auto& d : decision)
            d.resize ((size_t) length);
        for (int64_t p = 0; p < length; ++p)
        {
            float xL = 0.0f, xR = 0.0f;
            for (const auto& [input, weight] : weightedInputs)
            {
                xL += weight * (*input) (p, 0);
                xR += weight * (*input) (p, 1);
            }
            const float uL = left.processStereoSample (xL, xL);
            const float uR = right.processStereoSample (xR, xR);
            const float g = linked.processStereoSample (xL, xR);
            decision[0][(size_t) p] = std::clamp (uL + (g - uL) * link, 0.0f, 120.0f);
            decision[1][(size_t) p] = std::clamp (uR + (g - uR) * link, 0.0f, 120.0f);
        }
    }
    std::vector<float> decision[2];
};

// A track's own detector alone (the Send's linked compressor at LR Link 100 %).
std::vector<float> localReference (const Input& input, ZQRBandCompressor::Params params, int64_t length)
{
    ZQRBandCompressor linked;
    linked.prepare (kRate);
    linked.setParams (params);
    std::vector<float> reduction ((size_t) length);
    for (int64_t p = 0; p < length; ++p)
        reduction[(size_t) p] = linked.processStereoSample (input (p, 0), input (p, 1));
    return reduction;
}

// Largest difference between a track's output and its input delayed by the latency with
// `reductionDb` (by input position) applied, over output positions [from, to).
float worstMismatch (const Track& t, const std::function<float (int64_t p, int ch)>& reductionDb, int64_t from,
                     int64_t to)
{
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int64_t q = from; q < to; ++q)
        {
            const int64_t p = q - kLatency;
            const float expected = t.input (p, ch) * dbToGain (-reductionDb (p, ch));
            worst = std::max (worst, std::abs (t.out[ch][(size_t) q] - expected));
        }
    return worst;
}

float largestReduction (const std::vector<float>& reductionDb, int64_t from, int64_t to)
{
    return *std::max_element (reductionDb.begin() + from, reductionDb.begin() + to);
}

// Settled: audio started, the decisions arrived through the delay and every fade is over.
constexpr int64_t kSettled = kAudioStart + kLatency + 4 * kBlock;
constexpr int kBlocks = 160;   // a little under a second
constexpr int64_t kEnd = (int64_t) kBlocks * kBlock;
} // namespace

TEST (GroupEndToEnd, FullCohesionAppliesTheJointReductionToEveryTrack)
{
    Group group;
    auto& sum = group.addSum();
    Group::setSumParam (sum, "unison", 100.0f);
    auto& a = group.addSend (pumpingTone (0.5f, 220.0, 2.0));
    auto& b = group.addSend (pumpingTone (0.4f, 330.0, 3.1));
    auto& c = group.addSend (pumpingTone (0.3f, 550.0, 1.3));
    c.setParam ("sendtosum", 50.0f);   // half its audio into the detector, half the joint reduction
    group.run (kBlocks);

    const JointReference joint ({ { &a.input, 1.0f }, { &b.input, 1.0f }, { &c.input, 0.5f } }, {}, 1.0f, kEnd);
    auto jointFor = [&] (float share) {
        return [&joint, share] (int64_t p, int ch) { return share * joint.decision[ch][(size_t) p]; };
    };
    EXPECT_GT (largestReduction (joint.decision[0], kAudioStart, kEnd - kLatency), 6.0f);
    EXPECT_LT (worstMismatch (a, jointFor (1.0f), kSettled, kEnd), 2.0e-5f);
    EXPECT_LT (worstMismatch (b, jointFor (1.0f), kSettled, kEnd), 2.0e-5f);
    EXPECT_LT (worstMismatch (c, jointFor (0.5f), kSettled, kEnd), 2.0e-5f);

    EXPECT_EQ (sum.sendsOnMyBus.load(), 3);
    EXPECT_TRUE (sum.timelineValid.load());
    EXPECT_TRUE (sum.inControl.load());
}

TEST (GroupEndToEnd, ZeroCohesionLeavesEachTrackItsOwnReduction)
{
    Group group;
    group.addSum();   // Cohesion defaults to 0
    auto& a = group.addSend (pumpingTone (0.6f, 220.0, 2.0));
    auto& b = group.addSend (pumpingTone (0.05f, 330.0, 3.1));
    group.run (kBlocks);

    for (auto* t : { &a, &b })
    {
        const auto local = localReference (t->input, {}, kEnd);
        EXPECT_LT (worstMismatch (*t, [&] (int64_t p, int) { return local[(size_t) p]; }, kSettled, kEnd), 2.0e-5f);
    }
    // The quiet track stays untouched although the group as a whole is loud.
    const auto quietLocal = localReference (b.input, {}, kEnd);
    const JointReference joint ({ { &a.input, 1.0f }, { &b.input, 1.0f } }, {}, 1.0f, kEnd);
    EXPECT_LT (largestReduction (quietLocal, kAudioStart, kEnd), 0.01f);
    EXPECT_GT (largestReduction (joint.decision[0], kAudioStart, kEnd), 3.0f);
}

TEST (GroupEndToEnd, QuietTrackIsDuckedOnlyByALoudTrackOnItsOwnBus)
{
    for (int loudBus : { 0, 1 })
    {
        SCOPED_TRACE (loudBus);
        Group group;
        auto& sum = group.addSum (0);
        Group::setSumParam (sum, "unison", 100.0f);
        auto& quiet = group.addSend (pumpingTone (0.03f, 220.0, 2.0), 0);
        auto& loud = group.addSend (pumpingTone (0.8f, 330.0, 3.1), loudBus);
        group.run (kBlocks);

        std::vector<std::pair<const Input*, float>> onBus { { &quiet.input, 1.0f } };
        if (loudBus == 0)
            onBus.push_back ({ &loud.input, 1.0f });
        const JointReference joint (onBus, {}, 1.0f, kEnd);
        EXPECT_LT (worstMismatch (quiet, [&] (int64_t p, int ch) { return joint.decision[ch][(size_t) p]; },
                                  kSettled, kEnd),
                   2.0e-5f);

        // Output level of the quiet track against its delayed input.
        float inPeak = 0.0f, outPeak = 0.0f;
        for (int64_t q = kSettled; q < kEnd; ++q)
        {
            inPeak = std::max (inPeak, std::abs (quiet.input (q - kLatency, 0)));
            outPeak = std::max (outPeak, std::abs (quiet.out[0][(size_t) q]));
        }
        if (loudBus == 0)
            EXPECT_LT (outPeak, inPeak * dbToGain (-6.0f));
        else
            EXPECT_NEAR (outPeak, inPeak, inPeak * 1.0e-5f);
    }
}

TEST (GroupEndToEnd, WithTwoSumsOnABusTheSendsFollowTheHigherSlot)
{
    Group group;
    auto& lower = group.addSum (0);
    auto& higher = group.addSum (0);
    ASSERT_LT (lower.getMySlot(), higher.getMySlot());
    Group::setSumParam (lower, "unison", 100.0f);
    Group::setSumParam (higher, "unison", 100.0f);
    Group::setSumParam (lower, "threshold", -40.0f);
    Group::setSumParam (higher, "threshold", -12.0f);
    auto& a = group.addSend (pumpingTone (0.5f, 220.0, 2.0));
    auto& b = group.addSend (pumpingTone (0.5f, 330.0, 3.1));
    group.run (kBlocks);

    ZQRBandCompressor::Params higherSettings;
    higherSettings.thresholdDb = -12.0f;
    const JointReference joint ({ { &a.input, 1.0f }, { &b.input, 1.0f } }, higherSettings, 1.0f, kEnd);
    for (auto* t : { &a, &b })
        EXPECT_LT (worstMismatch (*t, [&] (int64_t p, int ch) { return joint.decision[ch][(size_t) p]; }, kSettled,
                                  kEnd),
                   2.0e-5f);

    EXPECT_TRUE (higher.inControl.load());
    EXPECT_FALSE (lower.inControl.load());
    EXPECT_TRUE (higher.otherSumOnBus.load());
    EXPECT_TRUE (lower.otherSumOnBus.load());
    EXPECT_EQ (lower.sendsOnMyBus.load(), 2);
    EXPECT_EQ (higher.sendsOnMyBus.load(), 2);
}

TEST (GroupEndToEnd, ADuplicatedSendIsCountedOnce)
{
    Group group;
    auto& sum = group.addSum();
    Group::setSumParam (sum, "unison", 100.0f);
    auto& original = group.addSend (pumpingTone (0.5f, 220.0, 2.0));
    auto& other = group.addSend (pumpingTone (0.3f, 330.0, 3.1));
    auto& copy = group.addDuplicateOf (original);
    ASSERT_EQ (copy.send->getFeedIdentity(), original.send->getFeedIdentity());
    ASSERT_LT (original.send->getSlot(), copy.send->getSlot());

    group.run (kBlocks);   // under the 1.5 s grace of a copy
    EXPECT_EQ (sum.sendsOnMyBus.load(), 2);
    EXPECT_EQ (sum.sendSlotMask.load() & (1 << original.send->getSlot()), 0);

    // The copy's audio enters the detector once: the original is left out.
    const JointReference joint ({ { &other.input, 1.0f }, { &copy.input, 1.0f } }, {}, 1.0f, kEnd);
    EXPECT_LT (worstMismatch (other, [&] (int64_t p, int ch) { return joint.decision[ch][(size_t) p]; }, kSettled,
                              kEnd),
               2.0e-5f);
}

TEST (GroupEndToEnd, StoppedTransportPublishesNoDecisionAndTracksReturnToTheirDelayedInput)
{
    Group group;
    auto& sum = group.addSum();
    Group::setSumParam (sum, "unison", 100.0f);
    auto& a = group.addSend (pumpingTone (0.7f, 220.0, 2.0));
    auto& b = group.addSend (pumpingTone (0.7f, 330.0, 3.1));
    group.run (kBlocks);

    int64_t endWhilePlaying = 0;
    ASSERT_TRUE (audiobridge::getSlotWriteEnd (sum.getMySlot(), &endWhilePlaying));

    // The host stops at a place never played, where no decision exists.
    const int64_t stoppedAt = kEnd + 100 * kBlock;
    group.position = stoppedAt;
    for (int k = 0; k < 10; ++k)
        group.runBlock (false);

    int64_t endWhileStopped = 0;
    ASSERT_TRUE (audiobridge::getSlotWriteEnd (sum.getMySlot(), &endWhileStopped));
    EXPECT_EQ (endWhileStopped, endWhilePlaying);
    EXPECT_FALSE (sum.timelineValid.load());
    EXPECT_EQ (sum.sendGrDb[0].load(), 0.0f);
    EXPECT_EQ (sum.sendsOnMyBus.load(), 2);

    // Every stopped block carries the same window; once it fills the delay and the 10 ms fade
    // is over, each track is exactly its own delayed input again, not ducked.
    for (auto* t : { &a, &b })
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < kBlock; ++k)
                ASSERT_EQ (t->out[ch][(size_t) (stoppedAt + k)], t->input (stoppedAt + k, ch)) << ch << " " << k;
}

TEST (GroupEndToEnd, ASumRemovedAndAddedBackMovesATracksLevelAsARampNotAStep)
{
    // A steady sine in quadrature: the magnitude over both channels is the track's gain.
    constexpr float amplitude = 0.5f;
    auto steady = [] (int64_t p, int ch) {
        if (p < kAudioStart)
            return 0.0f;
        const double phase = 2.0 * juce::MathConstants<double>::pi * 440.0 * (double) p / kRate;
        return (float) (amplitude * (ch == 0 ? std::sin (phase) : std::cos (phase)));
    };
    auto addSum = [] (Group& g) {
        auto& sum = g.addSum();
        Group::setSumParam (sum, "unison", 100.0f);
        Group::setSumParam (sum, "makeup", 6.0f);
    };

    Group group;
    addSum (group);
    auto& t = group.addSend (steady);
    group.run (60);
    const int64_t removed = group.position;
    group.sums.clear();
    group.run (40);
    const int64_t addedBack = group.position;
    addSum (group);
    group.run (60);

    auto gainAt = [&] (int64_t q) { return std::hypot (t.out[0][(size_t) q], t.out[1][(size_t) q]) / amplitude; };
    EXPECT_LT (gainAt (removed), 0.9f);
    EXPECT_NEAR (gainAt (addedBack), 1.0f, 1e-4f);
    EXPECT_LT (gainAt (group.position - 1), 0.9f);

    // Between the levels met here (about 0.6 reduced, 2 with makeup alone) a 10 ms ramp
    // (480 samples) moves under 0.005 a sample; the makeup coming back at once moves 1.
    float largestStep = 0.0f;
    for (int64_t q = kSettled; q < group.position; ++q)
        largestStep = std::max (largestStep, std::abs (gainAt (q) - gainAt (q - 1)));
    EXPECT_LT (largestStep, 0.005f);
}
