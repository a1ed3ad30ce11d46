#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <optional>

namespace zqrsum
{
// What the host's play head says about one block.
struct HostTimeline
{
    int64_t position = -1;       // timeline position in samples, −1 when the host gives none
    bool playing = false;
    std::optional<double> bpm;   // tempo, when the host reports one
};

// `positionShift` is added to the host's position (see bridge/HostPositions.h).
inline HostTimeline readHostTimeline (juce::AudioPlayHead* playHead, int positionShift)
{
    HostTimeline timeline;
    if (playHead == nullptr)
        return timeline;
    const auto info = playHead->getPosition();
    if (! info.hasValue())
        return timeline;
    if (const auto samples = info->getTimeInSamples(); samples.hasValue())
        timeline.position = *samples + positionShift;
    timeline.playing = info->getIsPlaying();
    if (const auto bpm = info->getBpm(); bpm.hasValue())
        timeline.bpm = *bpm;
    return timeline;
}

// Start of the window the Sum reads and publishes, `readLag` behind the block, or −1 when
// the host is not playing with a position.
inline int64_t sumReadPosition (const HostTimeline& timeline, int readLag) noexcept
{
    if (! timeline.playing || timeline.position < 0)
        return -1;
    const int64_t start = timeline.position - readLag;
    return start >= 0 ? start : -1;
}
} // namespace zqrsum
