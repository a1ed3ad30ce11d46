/*
 * Ties each parameter to one control port from firstPort on and keeps the host's buffer per port.
 * Before each block it pushes into the processor only the values that moved since it last looked,
 * starting from each port's stated default.
 */
#include "plugin/formats/Lv2ParameterPorts.h"

#include "plugin/formats/Lv2Turtle.h"

#include <cmath>

namespace zqrformats
{
Lv2ParameterPorts::Lv2ParameterPorts (const juce::AudioProcessor& processor, uint32_t first) : firstPort (first)
{
    for (auto* p : processor.getParameters())
        lastSeen.push_back (lv2PortDefault (*p));
    buffers.assign (lastSeen.size(), nullptr);
}

bool Lv2ParameterPorts::connect (uint32_t port, void* data) noexcept
{
    // Ports before firstPort or past the last parameter stay JUCE's; the unsigned subtraction is
    // reached only once port >= firstPort.
    if (port < firstPort || port - firstPort >= buffers.size())
        return false;
    buffers[port - firstPort] = static_cast<const float*> (data);
    return true;
}

void Lv2ParameterPorts::applyMoved (juce::AudioProcessor& processor) noexcept
{
    const auto& params = processor.getParameters();
    for (size_t i = 0; i < buffers.size() && i < (size_t) params.size(); ++i)
    {
        // Unchanged or non-finite values are skipped, so a port left at its default never
        // overrides a property set another way.
        if (buffers[i] == nullptr || *buffers[i] == lastSeen[i] || ! std::isfinite (*buffers[i]))
            continue;
        lastSeen[i] = *buffers[i];
        auto* p = params[(int) i];
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p);
        const float normalised = ranged != nullptr ? ranged->convertTo0to1 (lastSeen[i]) : lastSeen[i];
        if (normalised != p->getValue())
            p->setValueNotifyingHost (normalised);
    }
}
} // namespace zqrformats
