// Saving and restoring the Send's parameters and its identity (message thread).
#include "send/ZQRSendProcessor.h"

#include "prefs/ZQRSavedState.h"

#include <algorithm>

namespace
{
const juce::Identifier kFeedIdentity ("feedIdentity");

// The identity stored in a restored tree, clamped to 1..65535; `current` when it is not an integer.
int readIdentity (const juce::var& value, int current)
{
    if (value.isInt() || value.isInt64() || value.isDouble())
        return (int) std::clamp ((juce::int64) (double) value, (juce::int64) 1, (juce::int64) 65535);

    const auto text = value.toString().trim();
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
        return current;
    // Long digit strings saturate rather than wrap.
    const auto big = digits.length() > 12 ? (juce::int64) 1000000000000 : digits.getLargeIntValue();
    const auto signedValue = text.startsWithChar ('-') ? -big : big;
    return (int) std::clamp (signedValue, (juce::int64) 1, (juce::int64) 65535);
}

} // namespace

void ZQRSendProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ZQRSendProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = zqrstate::readStateXml (data, sizeInBytes, parameters.state.getType());
    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    if (! tree.isValid())
        return;

    const int current = feedIdentity.load();
    if (! tree.hasProperty (kFeedIdentity))
        tree.setProperty (kFeedIdentity, current, nullptr);

    const int identity = readIdentity (tree.getProperty (kFeedIdentity), current);
    // Keep the saved state and the identity in use in agreement.
    tree.setProperty (kFeedIdentity, identity, nullptr);
    feedIdentity = identity;
    parameters.replaceState (zqrstate::canonicalState (tree, *this));
}
