#pragma once

// A play head whose answer a test sets before each block: a timeline position in samples
// and the playing flag, or no position at all.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace zqrtest
{
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setTimeInSamples (timeInSamples);
        info.setIsPlaying (playing);
        return info;
    }

    void set (int64_t position, bool isPlaying = true)
    {
        hasPosition = true;
        timeInSamples = position;
        playing = isPlaying;
    }

    void clear() { hasPosition = false; }

    bool hasPosition = false;
    int64_t timeInSamples = 0;
    bool playing = false;
};
} // namespace zqrtest
