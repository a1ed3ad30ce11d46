#pragma once

// Drives a ZQRSendProcessor block by block at chosen host positions and records its output.

#include "send/ZQRSendProcessor.h"
#include "support/SimulatedSum.h"
#include "support/TestPlayHead.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zqrtest
{
inline float dbToGain (float db) { return std::pow (10.0f, db / 20.0f); }

class SendHarness
{
public:
    using Input = std::function<float (int64_t position, int channel)>;
    using BeforeBlock = std::function<void (int64_t position, int n)>;

    explicit SendHarness (int blockSizeIn, double rate = 48000.0, int channels = 2)
        : blockSize (blockSizeIn), numChannels (channels)
    {
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            proc.setBusesLayout (mono);
        }
        proc.setPlayHead (&head);
        proc.prepareToPlay (rate, blockSize);
    }

    void setParam (const char* id, float value)
    {
        auto* p = proc.getParameterTree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    int latency() const { return proc.getLatencySamples(); }

    // Processes one block of `length` samples at `position` (or without a position when
    // position < 0) and appends its output to the record.
    void runBlock (int64_t position, const Input& input, int length = -1)
    {
        const int n = length > 0 ? length : blockSize;
        if (position >= 0)
            head.set (position, playing);
        else
            head.clear();
        if (beforeBlock)
            beforeBlock (position, n);

        buffer.setSize (numChannels, n, false, false, true);
        for (int ch = 0; ch < numChannels; ++ch)
            for (int k = 0; k < n; ++k)
                buffer.setSample (ch, k, input (position + k, ch));

        proc.processBlock (buffer, midi);

        if (recordStart < 0)
            recordStart = position;
        for (int ch = 0; ch < numChannels; ++ch)
            recorded[(size_t) ch].insert (recorded[(size_t) ch].end(), buffer.getReadPointer (ch),
                                          buffer.getReadPointer (ch) + n);
    }

    // Runs consecutive blocks starting at `next`.
    void run (int numBlocks, const Input& input)
    {
        for (int b = 0; b < numBlocks; ++b)
        {
            runBlock (next, input);
            next += blockSize;
        }
    }

    // Output recorded at a host position (consecutive runs only).
    float out (int64_t position, int channel = 0) const
    {
        return recorded[(size_t) channel][(size_t) (position - recordStart)];
    }

    // A Sum that publishes, before each block, its decision for the window two blocks back,
    // as a running Sum does.
    void followWith (SimulatedSum& sum, SimulatedSum::Curve a, SimulatedSum::Curve b)
    {
        beforeBlock = [&sum, a, b] (int64_t position, int n)
        {
            if (position - 2 * n >= 0)
                sum.publishDecision (position - 2 * n, n, a, b);
        };
    }

    std::vector<float> slotParams() const
    {
        std::vector<float> p (16, 0.0f);
        audiobridge::getSlotInfo (proc.getSlot(), nullptr, p.data(), 16);
        return p;
    }

    ZQRSendProcessor proc;
    TestPlayHead head;
    const int blockSize;
    const int numChannels;
    bool playing = true;
    int64_t next = 100000;
    BeforeBlock beforeBlock;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int64_t recordStart = -1;
    std::vector<float> recorded[2];
};

inline SendHarness::Input constantInput (float v)
{
    return [v] (int64_t, int) { return v; };
}

// Clicks on both channels at `click` (opposite signs) over a quiet tone, in consecutive blocks
// from the harness's next position: the input a Send that only delays must return unchanged.
inline SendHarness::Input clickOverTone (int64_t click)
{
    return [click] (int64_t q, int ch)
    {
        if (q == click)
            return ch == 0 ? 1.0f : -0.75f;
        return 0.01f * std::sin (0.013f * (float) q + (float) ch);
    };
}

// First recorded position (from the harness's first block on) whose output differs from the
// input exactly `delay` samples earlier, silence before the first block; -1 when there is none.
inline int64_t firstDelayMismatch (const SendHarness& h, const SendHarness::Input& input, int delay, int channel)
{
    const auto& out = h.recorded[(size_t) channel];
    for (size_t k = 0; k < out.size(); ++k)
    {
        const int64_t q = h.recordStart + (int64_t) k;
        const float expected = (int64_t) k >= delay ? input (q - delay, channel) : 0.0f;
        if (out[k] != expected)
            return q;
    }
    return -1;
}

// Runs `input` (clickOverTone (click)) long enough for the click to leave, and expects the
// Send to have returned it exactly `latency` samples later and changed nothing else.
inline void expectOnlyDelayed (SendHarness& h, int64_t click, const SendHarness::Input& input, int block)
{
    h.run (8 + (h.latency() + block) / block, input);
    EXPECT_EQ (h.out (click + h.latency(), 0), 1.0f);
    EXPECT_EQ (h.out (click + h.latency(), 1), -0.75f);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (firstDelayMismatch (h, input, h.latency(), ch), -1) << "channel " << ch;
}
} // namespace zqrtest
