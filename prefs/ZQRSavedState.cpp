/*
 * Parses a host-supplied state blob into XML only after a safety screen and a root-tag match. It
 * also rebuilds a restored tree so that every ranged parameter gets exactly one finite, in-range
 * PARAM child. The two functions share no state.
 */
#include "prefs/ZQRSavedState.h"

#include "prefs/ZQRSafeXml.h"

#include <cmath>

namespace zqrstate
{
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes, const juce::Identifier& rootTag)
{
    // The raw bytes are screened before JUCE parses them, so a blob that fails the check never
    // reaches the XML reader.
    if (! zqrupdate::isSafeXmlBlob (data, sizeInBytes))
        return {};
    auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);
    // A well-formed document with another root tag is refused with nullptr, just like damaged
    // data.
    if (xml == nullptr || ! xml->hasTagName (rootTag.toString()))
        return {};
    return xml;
}

juce::ValueTree canonicalState (const juce::ValueTree& restored, juce::AudioProcessor& processor)
{
    juce::ValueTree clean (restored.getType());
    for (int i = 0; i < restored.getNumProperties(); ++i)
    {
        const auto name = restored.getPropertyName (i);
        clean.setProperty (name, restored.getProperty (name), nullptr);
    }
    // Only the processor's own parameters are looked up, so saved children with unknown ids are
    // dropped. Parameters that are not RangedAudioParameter get no child.
    for (auto* p : processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto saved = restored.getChildWithProperty ("id", parameter->paramID);
            // A missing child or property becomes NaN and so takes the default path below.
            const double value = saved.hasProperty ("value") ? (double) saved.getProperty ("value") : std::nan ("");
            const auto& range = parameter->getNormalisableRange();
            // With a range of 0..10 and step 1, a saved 12.7 is clamped to 10 and a saved 3.4
            // snaps to 3. getDefaultValue is normalised, so it is converted back to a plain value.
            const float plain = std::isfinite (value)
                                  ? range.snapToLegalValue ((float) juce::jlimit ((double) range.start, (double) range.end, value))
                                  : range.convertFrom0to1 (parameter->getDefaultValue());
            clean.appendChild (juce::ValueTree ("PARAM", { { "id", parameter->paramID }, { "value", plain } }), nullptr);
        }
    return clean;
}
} // namespace zqrstate
