#include "sum/ZQRSumProcessor.h"

#include "prefs/ZQRSafeXml.h"

#include <cmath>

// Saved state: the parameter tree as XML (root "ZQRSum") in JUCE's binary wrapper. The Bus
// comes back as saved; a restored Sum does not look for a free Bus again.

namespace
{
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

void ZQRSumProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ZQRSumProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! zqrupdate::isSafeXmlBlob (data, sizeInBytes))
        return;
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;
    apvts.replaceState (canonicalState (juce::ValueTree::fromXml (*xml), *this));
}
