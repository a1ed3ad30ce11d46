/*
 * Records the value each PARAM child of a restored state gives a known parameter, then lets each
 * later change ask whether it only repeats that value; a user change, or any other value, drops
 * the entry.
 */
#include "sum/SumRestoreEchoes.h"

#include <cmath>

void SumRestoreEchoes::remember (const juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& state)
{
    restored.clear();
    for (const auto& child : state)
    {
        const auto id = child.getProperty ("id").toString();
        if (! child.hasType ("PARAM") || ! child.hasProperty ("value"))
            continue;
        if (auto* parameter = tree.getParameter (id))
        {
            const auto& range = parameter->getNormalisableRange();
            // A host's normalised round trip may land a hair off the value it repeats.
            const float tolerance = 1.0e-5f * (range.end - range.start);
            // Stored after a normalised round trip so it matches what a host's write produces; a
            // 0..100 range allows a difference of 0.001.
            restored[id] = { parameter->convertFrom0to1 (parameter->convertTo0to1 ((float) child.getProperty ("value"))), tolerance };
        }
    }
}

bool SumRestoreEchoes::isEcho (const juce::String& id, double plainValue, bool byUser)
{
    const auto it = restored.find (id);
    if (it == restored.end())
        return false;
    if (! byUser && std::abs (plainValue - (double) it->second.value) <= (double) it->second.tolerance)
        return true;
    restored.erase (it);
    return false;
}
