/*
 * Builds the header readout's title and value texts from parameter state and control events.
 * resting summarises law, ratio and threshold; hover and knobChange can return nothing, and the
 * rest always give a readout.
 */
#include "sum/editor/SumReadout.h"

namespace sumreadout
{
juce::String valueText (const juce::AudioProcessorValueTreeState& tree, const juce::String& paramId)
{
    // A missing parameter gives empty text, so resting shows a blank piece rather than failing.
    if (auto* p = tree.getParameter (paramId))
        return p->getCurrentValueAsText();
    return {};
}

Readout resting (const juce::AudioProcessorValueTreeState& tree)
{
    return { kRestingTitle, valueText (tree, "dist") + "  " + juce::String::charToString (0x00b7) + "  "
                                + valueText (tree, "ratio") + " @ " + valueText (tree, "threshold") };
}

std::optional<Readout> hover (const juce::AudioProcessorValueTreeState& tree, const juce::String& componentId)
{
    if (componentId.isEmpty())
        return std::nullopt;

    // The name is cut to 20 characters before upper-casing.
    if (auto* p = tree.getParameter (componentId))
        return Readout { p->getName (20).toUpperCase(), p->getCurrentValueAsText() };
    return std::nullopt;
}

std::optional<Readout> knobChange (juce::Slider& slider)
{
    const auto id = slider.getComponentID();
    if (id == "lag")
        return std::nullopt;
    return Readout { id.toUpperCase(), slider.getTextFromValue (slider.getValue()) };
}

Readout busChange (int bus)
{
    return { "BUS", juce::String (bus) };
}

Readout toggle (const juce::String& title, bool on)
{
    return { title, on ? "on" : "off" };
}

Readout nullTest (bool on)
{
    return { "NULL TEST", on ? "processed - dry" : "off" };
}

Readout selector (const juce::String& title, const juce::String& item)
{
    return { title, item };
}
} // namespace sumreadout
