// A Send and a Sum keep processing while the fuzzer plays every other instance on the
// machine: it claims and frees slots, writes any role, Bus or setting (NaN, infinities,
// huge and negative values) into their parameters and rings, and moves their write
// positions back and forth. The global slot belongs to the fuzzer too.
//
// Whatever the others do: nothing crashes, every output sample is finite, the Send never
// applies more gain than the Sum's makeup can ask for, and the Sum's own track passes
// through untouched. The values the editors show stay finite.

#include "FuzzSupport.h"
#include "bridge/AudioBridge.h"
#include "prefs/ZQRUpdateCheck.h"
#include "send/ZQRSendProcessor.h"
#include "sum/ZQRSumProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
constexpr double kRate = 48000.0;
constexpr float kAmplitude = 0.5f;
constexpr float kMaxMakeupDb = 24.0f;
const float kMaxOut = kAmplitude * std::pow (10.0f, kMaxMakeupDb / 20.0f) * 1.001f;

class PlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setTimeInSamples (position);
        info.setIsPlaying (playing);
        return info;
    }

    bool hasPosition = true, playing = true;
    int64_t position = 0;
};

struct Rig
{
    Rig()
    {
        // The fuzzer owns the global slot: claimed before the Sum is made, so the Sum cannot take it.
        if (! audiobridge::claimSlotAt (audiobridge::kGlobalSlot))
            zqrfuzz::fail ("global slot");
        sum = std::make_unique<ZQRSumProcessor>();
        send = std::make_unique<ZQRSendProcessor>();
        if (sum->getMySlot() < 0 || send->getSlot() < 0)
            zqrfuzz::fail ("no slot for the instances under test");
        sum->setPlayHead (&head);
        send->setPlayHead (&head);

        // The loudest the group may make a track: full makeup, a low threshold so it acts.
        auto set = [] (juce::AudioProcessorValueTreeState& tree, const char* id, float plain)
        {
            auto* p = tree.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (plain));
        };
        set (sum->apvts, "makeup", kMaxMakeupDb);
        set (sum->apvts, "threshold", -40.0f);
    }

    bool ownedByUs (int slot) const { return slot == sum->getMySlot() || slot == send->getSlot(); }

    PlayHead head;
    std::unique_ptr<ZQRSumProcessor> sum;
    std::unique_ptr<ZQRSendProcessor> send;
    juce::AudioBuffer<float> sumBuffer, sendBuffer;
    juce::MidiBuffer midi;
};

Rig* rig = nullptr;

audiobridge::Slot& slotAt (int i) { return audiobridge::Bridge::get()[i]; }

// A slot of the others: any of 0..15 that the Send and the Sum do not own.
int otherSlot (zqrfuzz::Bytes& in)
{
    for (int tries = 0; tries < 16; ++tries)
    {
        const int s = in.range (0, audiobridge::kNumSlots - 1);
        if (! rig->ownedByUs (s))
            return s;
    }
    return audiobridge::kGlobalSlot;
}

void resetOthers()
{
    for (int i = 0; i < audiobridge::kNumSlots; ++i)
    {
        if (rig->ownedByUs (i))
            continue;
        auto& s = slotAt (i);
        s.owner.store (i == audiobridge::kGlobalSlot ? 1 : 0);
        s.writeEnd.store (0);
        for (auto& p : s.params)
            p = 0.0f;
    }
}

void fill (juce::AudioBuffer<float>& b, int n, int64_t position)
{
    b.setSize (2, n, false, false, true);
    for (int k = 0; k < n; ++k)
    {
        const float v = kAmplitude * std::sin (0.031f * (float) ((position + k) % 100000));
        b.setSample (0, k, v);
        b.setSample (1, k, -v);
    }
}

void processBlock (int n)
{
    const int64_t pos = rig->head.position;
    fill (rig->sumBuffer, n, pos);
    const juce::AudioBuffer<float> sumInput (rig->sumBuffer);
    fill (rig->sendBuffer, n, pos);

    rig->sum->processBlock (rig->sumBuffer, rig->midi);
    rig->send->processBlock (rig->sendBuffer, rig->midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int k = 0; k < n; ++k)
        {
            const float y = rig->sendBuffer.getSample (ch, k);
            if (! std::isfinite (y))
                zqrfuzz::fail ("the Send produced a non-finite sample");
            if (std::abs (y) > kMaxOut)
                zqrfuzz::fail ("the Send applied more gain than the Sum's makeup limit");
            if (rig->sumBuffer.getSample (ch, k) != sumInput.getSample (ch, k))
                zqrfuzz::fail ("the Sum changed its own track");
        }

    const auto& s = *rig->sum;
    bool finite = std::isfinite (s.sendGrDb[0].load()) && std::isfinite (s.sendGrDb[1].load())
               && std::isfinite (s.collapseDb.load()) && std::isfinite (s.sumInputLevelDb.load());
    for (int i = 0; i < ZQRSumStatus::kSlots; ++i)
        finite = finite && std::isfinite (s.slotLevelDb[i].load()) && std::isfinite (s.slotSendGrDb[i].load());
    const auto& d = *rig->send;
    finite = finite && std::isfinite (d.appliedGrLeftDb.load()) && std::isfinite (d.appliedGrRightDb.load())
          && std::isfinite (d.maxEffectiveRatio.load());
    if (! finite)
        zqrfuzz::fail ("a value shown by an editor is not finite");
}

void advance (zqrfuzz::Bytes& in, int lastLength, int block)
{
    auto& head = rig->head;
    head.hasPosition = true;
    head.playing = true;
    switch (in.u8() % 8)
    {
        case 0: head.position = std::max<int64_t> (0, head.position - in.range (1, 70000)); break;
        case 1: head.position += in.range (1, 1 << 30); break;
        case 2: head.hasPosition = false; break;
        case 3: head.playing = false; break;
        case 4: head.position = std::max<int64_t> (0, head.position + in.range (-2 * block, 2 * block)); break;
        default: head.position += lastLength; break;
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    audiobridge::setRegionNameForTesting (zqrfuzz::privateRegionName ("hostile"));
    zqrfuzz::usePrivateHome ("hostile");
    zqrupdate::saveCheckForUpdates (false);
    zqrupdate::setUpdateServerForTesting ("http://127.0.0.1:9");
    rig = new Rig();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    zqrfuzz::Bytes in (data, size);
    const int block = 16 << (in.u8() % 6);
    rig->sum->prepareToPlay (kRate, block);
    rig->send->prepareToPlay (kRate, block);
    resetOthers();
    rig->head.position = in.u32() % 1000000;
    int lastLength = block;

    for (int op = 0; op < 64 && ! in.empty(); ++op)
    {
        switch (in.u8() % 10)
        {
            case 0: case 1: case 2: case 3:
            {
                advance (in, lastLength, block);
                // Now and then a host hands over a shorter, empty or longer block than announced.
                const uint8_t shape = in.u8();
                lastLength = shape < 200 ? block : (shape < 230 ? in.range (0, block) : in.range (block, 2 * block));
                processBlock (lastLength);
                break;
            }
            case 4:
                slotAt (otherSlot (in)).owner.store ((int32_t) in.u32());
                break;
            case 5:
                slotAt (otherSlot (in)).params[in.range (0, audiobridge::kNumParams - 1)] = in.hostileFloat();
                break;
            case 6:
            {
                // Another instance in any role, on any Bus, with any settings.
                auto& s = slotAt (otherSlot (in));
                s.owner.store ((int32_t) (in.u16() | 0x10000));
                s.params[0] = (in.u8() & 1) != 0 ? 2.0f : 1.0f;
                s.params[1] = (float) (in.u8() % 3);
                for (int i = 2; i < audiobridge::kNumParams; ++i)
                    s.params[i] = in.hostileFloat();
                break;
            }
            case 7:
            {
                auto& s = slotAt (otherSlot (in));
                const uint8_t how = in.u8();
                const int64_t pos = rig->head.position;
                s.writeEnd.store (how < 128 ? pos - in.range (-4 * block, 8 * block) : (int64_t) in.u64());
                break;
            }
            case 8:
            {
                auto& s = slotAt (otherSlot (in));
                const float v = in.hostileFloat();
                const int64_t start = rig->head.position - in.range (0, 8 * block);
                const int length = in.range (1, 4 * block);
                for (int j = 0; j < length; ++j)
                {
                    const auto idx = (size_t) ((start + j) & audiobridge::kRingMask);
                    s.ringA[idx] = v;
                    s.ringB[idx] = (j & 1) != 0 ? -v : v;
                }
                break;
            }
            default:
            {
                auto& s = slotAt (otherSlot (in));
                s.info.store ((int32_t) in.u32());
                s.rate = in.hostileFloat();
                break;
            }
        }
    }
    return 0;
}
