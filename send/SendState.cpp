// Saving and restoring the Send's parameters and its identity (message thread).
#include "send/ZQRSendProcessor.h"

#include <algorithm>
#include "prefs/ZQRSafeXml.h"

#include <cmath>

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

// Rebuilds a restored tree with exactly one PARAM per parameter, in layout order: the saved
// value when it is a finite number (clamped into the parameter's range and snapped to its
// steps), else the parameter's default. A damaged or hand-edited state (missing, repeated
// or unknown entries, "nan", "inf", numbers out of range) would otherwise reach the host
// and the audio thread as it is, and save back differently from what is in force.
juce::ValueTree canonicalState (const juce::ValueTree& restored, juce::AudioProcessor& processor)
{
    juce::ValueTree clean (restored.getType());
    for (int i = 0; i < restored.getNumProperties(); ++i)
    {
        const auto name = restored.getPropertyName (i);
        clean.setProperty (name, restored.getProperty (name), nullptr);
    }
    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto saved = restored.getChildWithProperty ("id", parameter->paramID);
            const double value = saved.hasProperty ("value") ? (double) saved.getProperty ("value") : std::nan ("");
            const auto& range = parameter->getNormalisableRange();
            const float plain = std::isfinite (value)
                                  ? range.snapToLegalValue ((float) juce::jlimit ((double) range.start, (double) range.end, value))
                                  : range.convertFrom0to1 (parameter->getDefaultValue());
            clean.appendChild (juce::ValueTree ("PARAM", { { "id", parameter->paramID }, { "value", plain } }), nullptr);
        }
    return clean;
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
    if (! zqrupdate::isSafeXmlBlob (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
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
    parameters.replaceState (canonicalState (tree, *this));
}
