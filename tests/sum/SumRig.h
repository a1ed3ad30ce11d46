/*
 * Test harness around one ZQRSumProcessor. The constructor attaches a settable play head before
 * prepareToPlay, and each run sets that head, then processes one block of a stereo input buffer
 * that is cleared only at construction. Small helpers add a sine test tone and a dB-to-gain
 * conversion.
 */
#pragma once

#include "sum/ZQRSumProcessor.h"
#include "support/SumBridgeFakes.h"

#include <cmath>
#include <memory>

namespace sumtest
{
// One prepared Sum processor driven block by block with a settable play head.
struct SumRig
{
    explicit SumRig (int blockSize = 256, double rate = 48000.0) : block (blockSize), sampleRate (rate)
    {
        sum = std::make_unique<ZQRSumProcessor>();
        sum->setPlayHead (&head);
        sum->prepareToPlay (rate, blockSize);
        ownInput.setSize (2, blockSize);
        ownInput.clear();
    }

    // Detaches the play head first, before any member is destroyed.
    ~SumRig() { sum->setPlayHead (nullptr); }

    void set (const char* id, float plainValue)
    {
        auto* parameter = sum->apvts.getParameter (id);
        // Sets the value through its normalised form and notifies the host, the way a user edit
        // does; for example bus 9 on the range 0..15 becomes 0.6.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    void run (int64_t position, bool playing = true, juce::Optional<double> bpm = {})
    {
        head.set (position, playing, bpm);
        sum->processBlock (ownInput, midi);
    }

    int slot() const { return sum->getMySlot(); }
    std::vector<float> params() const { return slotParams (slot()); }

    int block;
    double sampleRate;
    SettablePlayHead head;
    std::unique_ptr<ZQRSumProcessor> sum;
    juce::AudioBuffer<float> ownInput;
    juce::MidiBuffer midi;
};

inline float tone (int64_t position, float amplitude, double hz = 997.0, double rate = 48000.0)
{
    // A sine taken at the absolute sample position, so blocks join without a phase jump; tone(12,
    // 1.0f, 1000.0) at 48 kHz is sin(π/2) = 1.
    return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) position / rate);
}

// dbToGain(20) is 10 and dbToGain(-6) is about 0.501.
inline float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }
} // namespace sumtest
