#pragma once

// Test helpers for the Sum: a private bridge region per test process, hand-written Send and
// Sum slots at chosen slot numbers, and a play head the test sets block by block.

#include "bridge/AudioBridge.h"
#include "support/BridgeTestRegion.h"
#include "bridge/SlotConventions.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace sumtest
{
// Gives the test process its own region (and track-name object), removed when the tests end.
// Register it once per executable with ::testing::AddGlobalTestEnvironment.
using PrivateRegion = zqrtest::BridgeTestRegion;

// A slot claimed at a chosen index and written by hand; released on destruction.
class FakeSlot
{
public:
    explicit FakeSlot (int at) : slot (audiobridge::claimSlotAt (at) ? at : -1) {}
    ~FakeSlot() { audiobridge::releaseSlot (slot); }
    FakeSlot (const FakeSlot&) = delete;
    FakeSlot& operator= (const FakeSlot&) = delete;

    bool claimed() const { return slot >= 0; }
    void write() { audiobridge::setSlotParams (slot, params, 16); }

    const int slot;
    float params[16] = {};
};

// A Sum as other instances see it: role 2 and a Bus.
struct FakeSum : FakeSlot
{
    FakeSum (int at, int bus) : FakeSlot (at)
    {
        params[0] = 2.0f;
        params[1] = (float) bus;
        write();
    }
};

// A Send as the Sum sees it: role 1, Bus, reported reductions, own activity, weight, identity.
struct FakeSend : FakeSlot
{
    FakeSend (int at, int bus, int identity) : FakeSlot (at)
    {
        params[0] = 1.0f;
        params[1] = (float) bus;
        setIdentity (identity);
        write();
    }

    void setIdentity (int identity) { params[15] = identity > 0 ? (float) (5.0 + identity * 0.999 / 65536.0) : 0.0f; }
    void setWeight (float weight) { params[5] = 1.0f - weight; }

    void publish (const float* left, const float* right, int count, int64_t position, double rate = 48000.0)
    {
        // The Bus as a Send decodes it: a hostile value (NaN, inf) is still a Bus, never an overflow.
        audiobridge::publish (slot, slotconv::busFromFloat (params[1]), left, right, count, rate, position);
    }
};

// A play head whose answer the test sets before each block.
class SettablePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! available)
            return {};
        return info;
    }

    void set (int64_t position, bool playing, juce::Optional<double> bpm = {})
    {
        available = true;
        info = {};
        info.setTimeInSamples (position);
        info.setIsPlaying (playing);
        info.setBpm (bpm);
    }

    bool available = false;
    PositionInfo info;
};

// The Sum's published decision for [position, position + count), or empty when refused.
inline std::vector<float> readDecision (int slot, int channel, int count, int64_t position)
{
    std::vector<float> a ((size_t) count), b ((size_t) count);
    if (! audiobridge::readSlot (slot, a.data(), b.data(), count, position))
        return {};
    return channel == 0 ? a : b;
}

inline std::vector<float> slotParams (int slot)
{
    std::vector<float> p (16, 0.0f);
    audiobridge::getSlotInfo (slot, nullptr, p.data(), 16);
    return p;
}
} // namespace sumtest
