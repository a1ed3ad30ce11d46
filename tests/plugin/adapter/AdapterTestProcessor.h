#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// A small processor that exercises every path of the CLAP adapter and reports what it saw
// through its state, which is all a host can read back.
class AdapterTestProcessor : public juce::AudioProcessor
{
public:
    AdapterTestProcessor();

    const juce::String getName() const override { return "Adapter Test"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void*, int) override;

    juce::AudioProcessorValueTreeState apvts;

    // What the last block saw; written by the audio thread.
    std::atomic<juce::int64> lastPosition { -2 };
    std::atomic<bool> lastPlaying { false };
    std::atomic<double> lastBpm { 0.0 };
    std::atomic<int> lastBlockSize { 0 }, blocks { 0 }, lastChannels { 0 };

    // Editor activity, written on the message thread.
    std::atomic<int> editorPaints { 0 }, editorTicks { 0 };

private:
    int preparedBlockSize = 0;
};
