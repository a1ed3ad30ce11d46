#pragma once

#include "dsp/ZQRBandCompressor.h"
#include "sum/SumMonitor.h"
#include "sum/SumSettings.h"
#include "sum/SumStatus.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

namespace zqrsum
{
// The Sum's block engine: sums the Sends of its Bus from the bridge into one detector,
// runs the joint compressor trio over it and publishes the per-sample decision and the
// settings the Sends need. It only reads the host block (for the own-input check).
// prepare runs where the host prepares; process on the audio thread only.
class SumEngine
{
public:
    struct BlockContext
    {
        int mySlot = -1;
        bool ownsGlobalSlot = false;
        int64_t readPos = -1;        // first position read and published, −1 for none
        int prePass = 0;             // samples at the window's head that precede the current pass
        bool passBegins = false;     // the transport jumped or started with this block
        std::optional<double> bpm;   // host tempo when it reports one
    };

    void prepare (double sampleRate, int maximumBlockSize, float linkFraction);
    void process (const juce::AudioBuffer<float>& hostBlock,
                  const SumBlockSettings& settings,
                  const BlockContext& context,
                  ZQRSumStatus& status) noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    const ZQRBandCompressor::Params& getCompressorParams() const noexcept { return linked.params; }

private:
    struct SlotView
    {
        bool claimed = false;
        float p[16] = {};
        int identity = 0; // a Send's saved identity, decoded once per block (0: none)
    };

    struct ScanResult
    {
        BusScanTally tally;
        int activeSends = 0;
        float levelSum = 0.0f;
        int levelCount = 0;
    };

    // What the Sum's status needs of the linked detector over one block.
    struct DetectorStatistics
    {
        bool attacking = false, releasing = false, overThreshold = false;
        float collapseMax = 0.0f;
    };

    bool ensureCapacity (int hostBlockLength) noexcept;
    void runDetectors (const float* xL, const float* xR, int n, float thresholdDb, float* uL, float* uR, float* g,
                       DetectorStatistics& stats) noexcept;
    void coverBeforePass (int mySlot, int bus, int64_t readPos) noexcept;
    void scanSlots (int n, int prePass, int hostBlockLength, const SumBlockSettings& settings, const BlockContext& context,
                    const BlockMeterCoefficients& meter, ScanResult& result, ZQRSumStatus& status) noexcept;
    bool isSuppressedTwin (int slot, const SlotView* views, int hostBlockLength) noexcept;
    void readSend (int slot, const float* p, int offset, int n, float threshold, const BlockMeterCoefficients& meter,
                   ScanResult& result, ZQRSumStatus& status) noexcept;
    void missSend (int slot, const BlockMeterCoefficients& meter, ZQRSumStatus& status) noexcept;

    ZQRBandCompressor linked, left, right;
    juce::LinearSmoothedValue<float> link { 0.0f };
    double sampleRate = 48000.0;

    juce::AudioBuffer<float> detector, decision, readBuffer;
    juce::AudioBuffer<float> reductions; // per sample: left, right and linked detector reduction

    // Per slot: envelope of the Send's block peak, its reported reduction held between reads,
    // and how long it has coexisted with a twin carrying the same identity.
    float levelEnv[16] = {};
    float heldSendGr[16] = {};
    int64_t twinCounter[16] = {};

    SumMonitor monitor;

    // Audio thread: the meters' coefficients, worked out again only when the host's block
    // length changes (a small block would otherwise spend much of its time on them).
    BlockMeterCoefficients meterCoefficients;
    int meterBlockLength = -1;

    // Audio thread: the decision of the last sample computed (kept while nothing of the current
    // pass has been read yet), how far before a new pass the ring is covered with it, whether
    // that is still to be done, and the Bus figures of the last block that read the Sends.
    float heldL = 0.0f, heldR = 0.0f;
    int coverLength = 0;
    bool coverPending = false;
    int lastActiveSends = 0;
    float lastBusLevelDb = 0.0f;
};
} // namespace zqrsum
