// Whenever the Sum's settings start or stop reaching the Send's output, the track's level
// moves there as a ramp of at least 10 ms, never as a step, whatever the block size and rate.
#include "SendHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using namespace zqrtest;

constexpr int kSumSlot = 9;
constexpr float kAmplitude = 0.5f;
constexpr float kDecisionDb = 20.0f;
constexpr float kMakeupDb = 6.0f;
constexpr float kEngagedGain = 0.19952623f; // 10^((6 - 20) / 20)
// A second Sum, on Bus 1, that joins 8 dB without makeup.
constexpr int kOtherSumSlot = 10;
constexpr float kOtherDecisionDb = 8.0f;
constexpr float kOtherGain = 0.39810717f; // 10^(-8 / 20)

// A steady sine, in quadrature on the two channels: the output's magnitude over both is the
// gain the Send applies at that sample, whatever the phase.
float steadySine (int64_t q, int ch)
{
    const float phase = 0.0731f * (float) q;
    return kAmplitude * (ch == 0 ? std::sin (phase) : std::cos (phase));
}

// A Send with a Sum on its Bus that joins 20 dB of reduction and adds 6 dB of makeup; its
// own detectors never reduce. The transport, the Sum and the Send change between blocks.
class EngagementRig
{
public:
    EngagementRig (int block, double rateIn) : h (block, rateIn), rate (rateIn)
    {
        h.beforeBlock = [this] (int64_t position, int n)
        {
            if (sumPublishing && position - 2 * n >= 0)
            {
                if (sum != nullptr)
                    sum->publishConstant (position - 2 * n, n, kDecisionDb, kDecisionDb);
                if (otherSum != nullptr)
                    otherSum->publishConstant (position - 2 * n, n, kOtherDecisionDb, kOtherDecisionDb);
            }
        };
    }

    void addSum (int bus = 0)
    {
        SumSettings s;
        s.bus = bus;
        s.thresholdDb = 60.0f;
        s.cohesion = 1.0f;
        s.makeupDb = kMakeupDb;
        sum = std::make_unique<SimulatedSum> (kSumSlot, s);
    }

    void removeSum() { sum.reset(); }

    void addOtherSum()
    {
        SumSettings s;
        s.bus = 1;
        s.thresholdDb = 60.0f;
        s.cohesion = 1.0f;
        otherSum = std::make_unique<SimulatedSum> (kOtherSumSlot, s);
    }

    void stopAtStart()
    {
        h.playing = false;
        sumPublishing = false;
        position = 0;
    }

    // Long enough for a change to pass the delay and every 10 ms ramp to end.
    int64_t settle() const { return 8 * (int64_t) h.blockSize + 4 * (int64_t) std::floor (0.01 * rate); }

    // One host block at the current position; a stopped transport stays where it is.
    void runFor (int64_t samples)
    {
        for (int64_t done = 0; done < samples; done += h.blockSize)
        {
            h.runBlock (position, steadySine);
            if (h.playing)
                position += h.blockSize;
        }
    }

    // The gain applied at recorded sample k.
    float gainAt (size_t k) const { return std::hypot (h.recorded[0][k], h.recorded[1][k]) / kAmplitude; }

    size_t recordedSamples() const { return h.recorded[0].size(); }

    SendHarness h;
    const double rate;
    std::unique_ptr<SimulatedSum> sum, otherSum;
    bool sumPublishing = true;
    int64_t position = 100000;
};

struct Transition
{
    const char* name;
    std::function<void (EngagementRig&)> before; // from a fresh Send, before the warm-up
    std::function<void (EngagementRig&)> change; // between two blocks, after the warm-up
    float gainBefore, gainAfter;
};

const Transition kTransitions[] = {
    { "the Sum appears", [] (EngagementRig&) {}, [] (EngagementRig& r) { r.addSum(); }, 1.0f, kEngagedGain },
    // Coming back, the Sum finds its makeup and the local detectors where it left them.
    { "the Sum comes back",
      [] (EngagementRig& r)
      {
          r.addSum();
          r.runFor (r.settle());
          r.removeSum();
      },
      [] (EngagementRig& r) { r.addSum(); }, 1.0f, kEngagedGain },
    { "the Sum disappears", [] (EngagementRig& r) { r.addSum(); }, [] (EngagementRig& r) { r.removeSum(); },
      kEngagedGain, 1.0f },
    { "the Send leaves for a Bus without a Sum", [] (EngagementRig& r) { r.addSum (0); },
      [] (EngagementRig& r) { r.h.setParam ("bus", 1.0f); }, kEngagedGain, 1.0f },
    { "the Send moves to the Bus of a Sum",
      [] (EngagementRig& r)
      {
          r.addSum (0);
          r.h.setParam ("bus", 1.0f);
      },
      [] (EngagementRig& r) { r.h.setParam ("bus", 0.0f); }, 1.0f, kEngagedGain },
    { "the Send returns to the Bus of a Sum",
      [] (EngagementRig& r)
      {
          r.addSum (0);
          r.runFor (r.settle());
          r.h.setParam ("bus", 1.0f);
      },
      [] (EngagementRig& r) { r.h.setParam ("bus", 0.0f); }, 1.0f, kEngagedGain },
    { "the Send moves from one Sum's Bus to another's",
      [] (EngagementRig& r)
      {
          r.addSum (0);
          r.addOtherSum();
      },
      [] (EngagementRig& r) { r.h.setParam ("bus", 1.0f); }, kEngagedGain, kOtherGain },
    { "bypass on", [] (EngagementRig& r) { r.addSum(); }, [] (EngagementRig& r) { r.h.setParam ("bypass", 1.0f); },
      kEngagedGain, 1.0f },
    { "bypass off",
      [] (EngagementRig& r)
      {
          r.addSum();
          r.h.setParam ("bypass", 1.0f);
      },
      [] (EngagementRig& r) { r.h.setParam ("bypass", 0.0f); }, 1.0f, kEngagedGain },
    // A stopping transport returns to the start of the timeline; the Sum stops publishing
    // while stopped and starts again with the transport.
    { "the transport stops", [] (EngagementRig& r) { r.addSum(); }, [] (EngagementRig& r) { r.stopAtStart(); },
      kEngagedGain, 1.0f },
    { "the transport starts",
      [] (EngagementRig& r)
      {
          r.addSum();
          r.runFor (r.settle());
          r.stopAtStart();
      },
      [] (EngagementRig& r)
      {
          r.h.playing = true;
          r.sumPublishing = true;
      },
      1.0f, kEngagedGain },
};

struct Setting
{
    int block;
    double rate;
};

std::ostream& operator<< (std::ostream& os, const Setting& s) { return os << "block " << s.block << " at " << s.rate; }

class SendEngagementRamp : public ::testing::TestWithParam<Setting> {};

TEST_P (SendEngagementRamp, EveryEngagementChangeReachesTheOutputAsARampOfAtLeast10ms)
{
    const auto [block, rate] = GetParam();
    const int rampSamples = (int) std::floor (0.01 * rate);
    const float engagedDb = kDecisionDb - kMakeupDb;
    // The steepest sample step of a 10 ms ramp between the two gains, whether it runs
    // linearly in gain or in dB, with a margin for ramps that overlap.
    const float allowedStep = 1.5f * std::max (1.0f - kEngagedGain, std::log (10.0f) / 20.0f * engagedDb)
                              / (float) rampSamples;

    for (const auto& t : kTransitions)
    {
        SCOPED_TRACE (t.name);
        EngagementRig rig (block, rate);
        t.before (rig);
        rig.runFor (rig.settle());
        const size_t changedAt = rig.recordedSamples();
        t.change (rig);
        rig.runFor (rig.settle());

        ASSERT_NEAR (rig.gainAt (changedAt - 1), t.gainBefore, 1e-3f);
        ASSERT_NEAR (rig.gainAt (rig.recordedSamples() - 1), t.gainAfter, 1e-3f);
        float largestStep = 0.0f;
        size_t where = changedAt;
        for (size_t k = changedAt; k < rig.recordedSamples(); ++k)
        {
            const float step = std::abs (rig.gainAt (k) - rig.gainAt (k - 1));
            if (step > largestStep)
            {
                largestStep = step;
                where = k;
            }
        }
        EXPECT_LE (largestStep, allowedStep) << (where - changedAt) << " samples after the change, gain "
                                              << rig.gainAt (where - 1) << " -> " << rig.gainAt (where);
    }
}

INSTANTIATE_TEST_SUITE_P (BlocksAndRates, SendEngagementRamp,
                          ::testing::ValuesIn ([]
                                               {
                                                   std::vector<Setting> settings;
                                                   for (int block : { 1, 32, 64, 100, 128, 512, 8192 })
                                                       for (double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
                                                           settings.push_back ({ block, rate });
                                                   return settings;
                                               }()));
} // namespace
