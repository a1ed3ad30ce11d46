#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

namespace zqrformats
{
// One input control port per parameter, after JUCE's own ports, for hosts that set control
// ports only (lv2apply, lv2file, jalv's command line). The parameters stay LV2 properties as
// well; a port moves its parameter only when the host changes the port's value, so a host that
// leaves the ports at their defaults and sets the properties (Ardour: the ports are hidden and
// not automatable there) is never overridden by a stale port, and a restored state keeps its
// values. The processor then reports the change like any other, so the property follows.
class Lv2ParameterPorts
{
public:
    // firstPort: the index of the first parameter's port. Message thread (instantiation).
    Lv2ParameterPorts (const juce::AudioProcessor& processor, uint32_t firstPort);

    // Takes the host's buffer when `port` is a parameter's port; false for every other port.
    bool connect (uint32_t port, void* data) noexcept;

    // Host's audio thread, before each block: every parameter whose port the host moved since
    // the last block takes the port's plain value.
    void applyMoved (juce::AudioProcessor& processor) noexcept;

private:
    uint32_t firstPort;
    std::vector<const float*> buffers;   // the host's, per parameter; null while unconnected
    std::vector<float> lastSeen;         // audio thread; starts at each port's declared default
};
} // namespace zqrformats
