#pragma once

#include <cstdint>
#include <string_view>

namespace audiobridge
{
// The bridge is keyed by the timeline position of the audio entering a plug-in. Most hosts
// give a plug-in exactly that. Hosts built on Ardour give each plug-in the position of the
// audio leaving it: earlier by the plug-in's own latency, and negative for the first
// `latency` samples after the session's start (Ardour pre-rolls that long).
enum class HostPositions
{
    ofInput,
    ofOutput
};

// What the host program at `executablePath` gives; a program not known to differ gives
// input positions.
HostPositions hostPositionsOf (std::string_view executablePath) noexcept;

// Whether a process's memory map (the text of /proc/<pid>/maps) holds Ardour's engine
// library. Every host built on Ardour runs it, whatever its program is called (Ardour, Mixbus,
// LiveTrax, their headless session tools); a plug-in bridged into a process of another host
// does not see it there.
bool mapsArdourEngine (std::string_view processMaps) noexcept;

// This process's host, read once from /proc/self/exe and /proc/self/maps.
HostPositions thisHostsPositions();

// What a plug-in with `latency` adds to its host's positions to reach its input's position.
inline int hostPositionShift (HostPositions kind, int latency) noexcept
{
    return kind == HostPositions::ofOutput ? latency : 0;
}

// Ardour pre-rolls latent plug-ins for their latency before it starts its transport: the
// timeline already advances block by block and the audio is the session's, but the host
// reports itself stopped. In such hosts a block that continues the previous one exactly
// counts as rolling. One per instance; audio thread only.
class RollingTimeline
{
public:
    // `position` is the block's input position (−1 when the host gives none).
    bool isRolling (HostPositions kind, int64_t position, bool hostSaysPlaying, int numSamples) noexcept
    {
        const bool continues = kind == HostPositions::ofOutput && position >= 0 && position == expectedNext;
        expectedNext = position >= 0 ? position + numSamples : -1;
        return hostSaysPlaying || continues;
    }

private:
    int64_t expectedNext = -1;
};
} // namespace audiobridge
