#pragma once

#include "bridge/HostPositions.h"
#include "bridge/PlayingPass.h"
#include "sum/SumEngine.h"
#include "sum/SumSettings.h"
#include "sum/SumRestoreEchoes.h"
#include "sum/SumStatus.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The ZQR Sum: sits alone on a blank track, reads every Send of its Bus through the audio
// bridge, computes the group's gain-reduction decision and publishes it with its settings.
// It never changes the audio of its own track.
//
// The status words it inherits from ZQRSumStatus (sendGrDb, attacking, releasing,
// overThreshold, collapseDb, sendsOnMyBus, sendSlotMask, slotLevelDb, slotSendGrDb,
// sendsPerBus, sumInputLevelDb, timelineValid, otherSumOnBus, inControl, firstFreeBus,
// ownInputActive) are written once per block on the audio thread; the editor reads them.
class ZQRSumProcessor : public juce::AudioProcessor, public ZQRSumStatus
{
public:
    ZQRSumProcessor();
    ~ZQRSumProcessor() override;

    const juce::String getName() const override { return "ZQR Sum"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    // The engine alone has no editor; ZQRSumPluginProcessor (sum/editor/) adds it.
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    // The host's bypass drives "bypass": the Sum keeps publishing, a transparent decision.
    juce::AudioProcessorParameter* getBypassParameter() const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Moves this Sum to the lowest Bus no other Sum uses, as a host-visible change.
    // Message thread; the constructor calls it.
    void autoAssignFreeBus();
    // Sets the "bus" parameter to `bus` in one host-visible change gesture. Message thread.
    void moveToBus (int bus);

    int getMySlot() const noexcept { return mySlot; }
    bool getOwnsGlobalSlot() const noexcept { return ownsGlobalSlot; }
    int getReadLag() const noexcept { return readLag; }
    // The settings the joint compressors ran with in the last block (audio thread's copy).
    const ZQRBandCompressor::Params& getCompressorParams() const noexcept { return engine.getCompressorParams(); }

    juce::AudioProcessorValueTreeState apvts;
    // What the last restored state set, for telling a host's writes after a restore from moves.
    SumRestoreEchoes restoreEchoes;

private:
    zqrsum::SumParameterPointers params;
    // Looked up once: the LV2 and VST3 clients ask for it in every block.
    juce::AudioProcessorParameter* bypassParameter = nullptr;
    int mySlot = -1;
    bool ownsGlobalSlot = false;
    int readLag = 0;
    // How the host places blocks on its timeline (see bridge/HostPositions.h).
    audiobridge::HostPositions hostPositions = audiobridge::HostPositions::ofInput;
    int hostPositionShift = 0;               // added to the host's positions to reach the input's
    audiobridge::RollingTimeline rolling;    // audio thread
    audiobridge::PlayingPass pass;           // audio thread
    bool updateCheckStarted = false;
    zqrsum::SumEngine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZQRSumProcessor)
};
