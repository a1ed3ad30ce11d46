#pragma once

// A Sum as the Sends see it, written by hand into a chosen bridge slot: settings in the 16
// slot values and a decision (gain reduction per sample and channel) in the rings. Also the
// global slot with its lag, and plain Send slots that other Sends count on their Bus.

#include "bridge/AudioBridge.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace zqrtest
{
struct SumSettings
{
    enum class Format { packed, earlier, none };

    int bus = 0;
    int activeSends = 0;
    float mix = 1.0f;
    bool nullTest = false;
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float kneeDb = 6.0f;
    float attackMs = 10.0f;
    float releaseMs = 200.0f;
    bool autoRelease = false;
    float makeupDb = 0.0f;
    float collapse = 0.0f;   // fraction 0..1
    float busLevelDb = 0.0f;
    int detector = 0;        // 0 peak, 1 RMS
    int mode = 0;            // 0 standard, 1 adaptive, 2 density, 3 peer
    float cohesion = 0.0f;   // 0..1
    float link = 1.0f;       // 0..1
    float hpfHz = 20.0f;
    float lpfHz = 20000.0f;
    Format format = Format::packed;
};

// The Sum's packed code: cohesion, link and the two detector corners, five bits each.
inline int packSumCode (float cohesion, float link, float hpfHz, float lpfHz)
{
    const float ln100 = 4.6051702f;
    auto clamp01 = [] (float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    const float x = hpfHz < 20.0f ? 1.0f : (hpfHz > 2000.0f ? 100.0f : hpfHz / 20.0f);
    const float y = lpfHz < 200.0f ? 1.0f : (lpfHz > 20000.0f ? 100.0f : lpfHz / 200.0f);
    const int c = (int) std::lround (31.0f * clamp01 (cohesion));
    const int l = (int) std::lround (31.0f * clamp01 (link));
    const int h = (int) std::lround (31.0f * std::log (x) / ln100);
    const int f = (int) std::lround (31.0f * std::log (y) / ln100);
    return c + 32 * l + 1024 * h + 32768 * f;
}

inline std::array<float, 16> sumSlotParams (const SumSettings& s)
{
    std::array<float, 16> p {};
    p[0] = 2.0f;
    p[1] = (float) s.bus;
    p[2] = (float) s.activeSends;
    p[3] = s.mix + (s.nullTest ? 2.0f : 0.0f);
    p[4] = s.thresholdDb;
    p[5] = s.ratio;
    p[6] = s.kneeDb;
    p[7] = s.attackMs;
    p[8] = s.releaseMs;
    p[9] = s.autoRelease ? 1.0f : 0.0f;
    p[10] = s.makeupDb;
    p[11] = s.collapse;
    p[12] = s.busLevelDb;
    p[13] = (float) s.detector;
    p[14] = (float) s.mode;
    switch (s.format)
    {
        case SumSettings::Format::packed:
            p[15] = (float) (5.0 + packSumCode (s.cohesion, s.link, s.hpfHz, s.lpfHz) * 0.999 / 1048576.0);
            break;
        case SumSettings::Format::earlier: p[15] = 4.0f; break;
        case SumSettings::Format::none: p[15] = 0.0f; break;
    }
    return p;
}

// A claimed slot released on destruction.
class ClaimedSlot
{
public:
    explicit ClaimedSlot (int at) : index (audiobridge::claimSlotAt (at) ? at : -1) {}
    ~ClaimedSlot() { audiobridge::releaseSlot (index); }
    ClaimedSlot (const ClaimedSlot&) = delete;
    ClaimedSlot& operator= (const ClaimedSlot&) = delete;

    bool claimed() const { return index >= 0; }
    int slot() const { return index; }

protected:
    const int index;
};

class SimulatedSum : public ClaimedSlot
{
public:
    using Curve = std::function<float (int64_t position)>;

    explicit SimulatedSum (int at, const SumSettings& s = {}) : ClaimedSlot (at) { setSettings (s); }

    void setSettings (const SumSettings& s)
    {
        settings = s;
        const auto p = sumSlotParams (s);
        audiobridge::setSlotParams (index, p.data(), 16);
    }

    // Publishes the decision for [start, start + count): left and right reduction in dB, or
    // for the earlier layout the cohesion weight and the reduction.
    void publishDecision (int64_t start, int count, const Curve& a, const Curve& b)
    {
        bufferA.resize ((size_t) count);
        bufferB.resize ((size_t) count);
        for (int j = 0; j < count; ++j)
        {
            bufferA[(size_t) j] = a (start + j);
            bufferB[(size_t) j] = b (start + j);
        }
        audiobridge::publish (index, settings.bus, bufferA.data(), bufferB.data(), count, 48000.0, start);
    }

    void publishConstant (int64_t start, int count, float a, float b)
    {
        publishDecision (start, count, [a] (int64_t) { return a; }, [b] (int64_t) { return b; });
    }

    SumSettings settings;

private:
    std::vector<float> bufferA, bufferB;
};

// The global slot carrying the lag every Send applies.
class SimulatedGlobalSlot : public ClaimedSlot
{
public:
    explicit SimulatedGlobalSlot (float lag) : ClaimedSlot (audiobridge::kGlobalSlot) { setLag (lag); }

    void setLag (float lag)
    {
        float p[16] {};
        p[1] = lag;
        audiobridge::setSlotParams (index, p, 16);
    }
};

// Another Send on a Bus, as far as counting goes: role, Bus and identity.
class SimulatedSendSlot : public ClaimedSlot
{
public:
    SimulatedSendSlot (int at, int bus, int identity) : ClaimedSlot (at) { set (bus, identity); }

    // A peer moving to another Bus or taking another identity in place.
    void set (int bus, int identity)
    {
        float p[16] {};
        p[0] = 1.0f;
        p[1] = (float) bus;
        p[15] = identity > 0 ? (float) (5.0 + identity * 0.999 / 65536.0) : 0.0f;
        audiobridge::setSlotParams (index, p, 16);
    }
};
} // namespace zqrtest
