#pragma once

#include "bridge/HostPositions.h"
#include "bridge/PlayingPass.h"
#include "dsp/ZQRBandCompressor.h"
#include "send/BusTally.h"
#include "send/RemoteSettings.h"
#include "send/SendBlockMath.h"
#include "send/SendTrackName.h"
#include "send/SlotRoles.h"
#include "send/SumSettingsCache.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// The processor on every source track: publishes its trimmed audio to the Bus, takes the
// Sum's settings and decision, and applies local and joined reduction to its own track,
// delayed by four announced blocks (reported as latency).
class ZQRSendProcessor : public juce::AudioProcessor
{
public:
    ZQRSendProcessor();
    ~ZQRSendProcessor() override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // The host's bypass drives "bypass", which keeps the delay (and so the reported latency) true.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    // The engine alone has no editor; ZQRSendPluginProcessor (send/editor/) adds it.
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    const juce::String getName() const override { return "ZQR Send"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameters; }

    // The host's name and colour of this track (CLAP track-info, VST3 channel context).
    // Message thread, as JUCE and our CLAP layer call it.
    void updateTrackProperties (const TrackProperties& properties) override;
    const SendTrackName& getTrackName() const noexcept { return trackName; }

    int getSlot() const noexcept { return mySlot; }
    int getFeedIdentity() const noexcept { return feedIdentity.load (std::memory_order_relaxed); }
    int getDelayLength() const noexcept { return delayLength; }
    int getLagLength() const noexcept { return lagLength; }

    //==============================================================================
    // Editor-state values. Written once per block by the audio thread, read lock-free by the
    // editor on the message thread; a reader may combine values of two consecutive blocks.

    // Largest applied gain reduction of the last block, dB (right equals left on a mono track).
    std::atomic<float> appliedGrLeftDb { 0.0f };
    std::atomic<float> appliedGrRightDb { 0.0f };
    // This track's own detector was above the Sum's threshold at the end of the last block.
    std::atomic<bool> overThreshold { false };
    // The Sum's decision was read for the last block.
    std::atomic<bool> decisionRead { false };
    // The settings Sum's distribution mode, 0..3 (0 without a Sum's settings).
    std::atomic<int> distributionMode { 0 };
    // The Sum's null test is in force on this track (false when bypassed or without a Sum).
    std::atomic<bool> nullActive { false };
    // Bit b is set while a Sum is present on Bus b.
    std::atomic<uint16_t> busMask { 0 };
    // 1-based position of this Send among the Sends on its Bus (0 before the first block).
    std::atomic<int> myIndex { 0 };
    // Largest effective compressor ratio of the last block in which the compressors ran.
    std::atomic<float> maxEffectiveRatio { 4.0f };
    // The local compressor was attacking / releasing at the end of the last block.
    std::atomic<bool> attackingLatch { false };
    std::atomic<bool> releasingLatch { false };

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<uint16_t>::is_always_lock_free
                       && std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
                   "editor-state values must be single lock-free words");

private:
    struct BlockContext;
    struct LoopResult;
    using LinearSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // The 10 ms linear ramps of continuously applied values. The per-sample loop works
    // on a local copy so that they stay in registers across the compressor calls.
    struct Ramps
    {
        LinearSmoother trim, link, dryWet, sendToSum, makeup, mix, cohesion, bypass, nullFade, engagedFade,
            decisionFade, lag;
        // 1 -> 0 while the decision of a Sum that has just taken over glides in from the last one.
        LinearSmoother decisionSwitch;
    };

    // Block flow.
    void readBlockParameters (BlockContext& ctx);
    void copyInput (const juce::AudioBuffer<float>& buffer, BlockContext& ctx);
    void readPosition (BlockContext& ctx);
    void coverRingBeforeJump (const BlockContext& ctx);
    void settleHeldHead (BlockContext& ctx);
    void publishOwnParams (const BlockContext& ctx);
    void scanBus (BlockContext& ctx);
    void readFallbackDecision (BlockContext& ctx);
    bool updateLiveness (const BlockContext& ctx);
    void buildBlockRecord (BlockContext& ctx);
    LoopResult runSampleLoop (juce::AudioBuffer<float>& buffer, const BlockContext& ctx);
    struct Run;
    void runLocalDetectors (Run& run, const RemoteSettings& cur, const BlockContext& ctx, Ramps& r, bool& ratioDone,
                            LoopResult& res);
    void runDetectors (Run& run, const BlockContext& ctx, LoopResult& res);
    void renderRun (Run& run, const RemoteSettings& cur, bool settingsInForce, const BlockContext& ctx, Ramps& r,
                    float* outL, float* outR, LoopResult& res);
    void glideToNewDecisionSource (Run& run, int source, bool weightFromDecision, Ramps& r);
    void delayWithoutBridge (juce::AudioBuffer<float>& buffer);
    void finishBlock (const BlockContext& ctx, const LoopResult& loop);

    // Per-sample helpers.
    void applyRecordToCompressors (const RemoteSettings& cur, float hpfHz, float lpfHz, Ramps& r);
    void overrideRatio (const RemoteSettings& cur, float ownLevelDb);

    float rawValue (const std::atomic<float>* p, float fallback) const noexcept;
    float currentSendToSumFraction (bool advanced) const noexcept;
    void ensureScratchCapacity (int numSamples);

    juce::AudioProcessorValueTreeState parameters;
    std::atomic<float>* inputTrimParam = nullptr;
    std::atomic<float>* detHpfParam = nullptr;
    std::atomic<float>* detLpfParam = nullptr;
    std::atomic<float>* stereoLinkParam = nullptr;
    std::atomic<float>* dryWetParam = nullptr;
    std::atomic<float>* sendToSumParam = nullptr;
    std::atomic<float>* busParam = nullptr;
    std::atomic<float>* bypassParam = nullptr;
    std::atomic<float>* advancedParam = nullptr;
    // Looked up once: the LV2 and VST3 clients ask for it in every block.
    juce::AudioProcessorParameter* bypassParameter = nullptr;

    int mySlot = -1;
    SendTrackName trackName; // message thread
    // Written by the message thread (construction, state restore), read by the audio thread.
    std::atomic<int> feedIdentity { 1 };

    double currentRate = 48000.0;
    int latency = 0;
    // How the host places blocks on its timeline (see bridge/HostPositions.h).
    audiobridge::HostPositions hostPositions = audiobridge::HostPositions::ofInput;
    int hostPositionShift = 0;               // added to the host's positions to reach the input's
    audiobridge::RollingTimeline rolling;    // audio thread
    // Audio thread: the current pass, and whether it began with a jump while playing (the
    // audio still leaving the delay line then belongs to the pass before, and keeps the last
    // decision instead of reading one of another pass).
    audiobridge::PlayingPass pass;
    bool holdAcrossJump = false;
    // Audio thread: where this instance's last publish started and ended in its own slot.
    int64_t lastPublishedPos = -1, publishedEnd = -1;
    // Zeros published over the ring before a jump, in pieces of this size.
    std::vector<float> silence = std::vector<float> (4096, 0.0f);
    int delayLength = 0;
    int lagLength = 1;
    int preparedBlockSize = 0;

    // Delay lines and the settings that travel with them, sharing one write index.
    std::vector<float> delayTrimL, delayTrimR, delayDryL, delayDryR;
    // Per sample, the index of its block's record in `blockRecords`; the record itself is
    // stored once per block (the last entry holds the default record used after prepare).
    std::vector<int32_t> settingsRing;
    std::vector<RemoteSettings> blockRecords;
    int nextRecordIndex = 0;
    int writeIndex = 0;

    // Lag rings of the applied reduction. They hold one run of the per-sample loop more than
    // lagLength, so that a run can be written before it is read back; the longest lag stays
    // lagLength - 1 samples. A run of 256 covers most host blocks in one: each run has a fixed
    // cost, and its scratch (about 25 KB) still lives on the audio thread's stack.
    static constexpr int kRunLength = 256;
    std::vector<float> lagRingL, lagRingR;
    int lagWriteIndex = 0;

    juce::AudioBuffer<float> dryScratch, trimScratch, decisionScratch;

    ZQRBandCompressor compLeft, compRight, compLinked;

    Ramps ramps;
    SendBlockMath blockMath;

    // Liveness of the settings Sum.
    int staleSlot = -1;
    int64_t staleWriteEnd = -1;
    int64_t staleSamples = 0;

    SlotRoles slotRoles; // audio thread
    BusTally busTally;   // audio thread
    int settingsSerial = 0;
    RemoteSettings lastDecodedSettings; // audio thread: the settings record the serial stands for
    SumSettingsCache sumSettings;       // audio thread
    int appliedSerial = 0;
    bool appliedPacked = false; // layout of the Sum settings last applied
    float appliedHpf = -1.0f, appliedLpf = -1.0f;

    float heldDecisionL = 0.0f, heldDecisionR = 0.0f, heldWeight = 0.0f;
    // Slot of the Sum whose decision was applied last (-1 none), and where its glide starts.
    int decisionSource = -1;
    float switchFromL = 0.0f, switchFromR = 0.0f, switchFromWeight = 0.0f;

    float delayedLevelEnv = 0.0f;  // block peak of the delayed trimmed audio, linear
    float detectorLevelEnv = 0.0f; // own detector level, linear

    // This Send's 16 slot values; indices 2..4 carry the previous block's results until refreshed.
    std::array<float, 16> ownParams {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQRSendProcessor)
};
