#pragma once

#include "sum/SumStatus.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace zqrsum
{
// Block-rate smoothing of meters and levels: a 5 ms attack and a 400 ms release applied
// once per host block of `hostBlockLength` samples.
struct BlockMeterCoefficients
{
    float attack = 1.0f;
    float release = 1.0f;

    static BlockMeterCoefficients forBlock (int hostBlockLength, double sampleRate) noexcept;

    // One step of `envelope` toward `target`, rising with the attack and falling with the release.
    float follow (float envelope, float target) const noexcept;
};

// An envelope in dB, floored at −100 (silent or absent).
float envelopeToDb (float envelope) noexcept;

// What one slot scan sees of the other Sums and of the Sends; reset every block.
struct BusScanTally
{
    int otherSumMask = 0;
    int otherSumsOnMyBus = 0;
    int highestOtherSumSlot = -1;
    int sendsPerBus[ZQRSumStatus::kBuses] = {};
    int sendsOnMyBus = 0;
    int slotMask = 0;
    float largestSendPeak = 0.0f;
    float maxSendGrLeft = 0.0f;
    float maxSendGrRight = 0.0f;

    void noteOtherSum (int slot, int bus, int myBus) noexcept;
    void noteSend (int slot, int bus, int myBus) noexcept;
    void noteSendRead (float peak, float grLeft, float grRight) noexcept;
};

// The Bus monitoring computed beside the engine's single pass; it publishes only to the
// status words and never to the bridge. Audio thread only.
class SumMonitor
{
public:
    void reset() noexcept;

    // Counts, other Sums, control, the first free Bus and the input meter, after the scan.
    void publishScan (const BusScanTally& tally,
                      int myBus,
                      int mySlot,
                      bool timelineValid,
                      const BlockMeterCoefficients& meter,
                      ZQRSumStatus& status) noexcept;

    // Reported reductions and the joint compressor's phase, after the decision loop.
    static void publishDecision (const BusScanTally& tally,
                                 bool attacking,
                                 bool releasing,
                                 bool overThreshold,
                                 float collapseDb,
                                 ZQRSumStatus& status) noexcept;

    // Whether the Sum's own track carries audio: its envelope above −50 dBFS for more than
    // half a second of audio.
    void checkOwnInput (const juce::AudioBuffer<float>& hostBlock,
                        const BlockMeterCoefficients& meter,
                        double sampleRate,
                        ZQRSumStatus& status) noexcept;

private:
    float inputMeterEnvelope = 0.0f;
    float ownInputEnvelope = 0.0f;
    int64_t ownInputCounter = 0;
};
} // namespace zqrsum
