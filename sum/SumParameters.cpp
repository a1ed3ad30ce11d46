/*
 * Defines the Sum's host parameters: the ordered list of ids, the text each value displays, and
 * the layout of float, bool, choice and stepped-integer parameters built from them. Each
 * formatting function turns a plain value into a string with its unit, and floatParam attaches one
 * of them to each float parameter as its value-to-text function. Bool parameters start off and
 * choice parameters start at their first item.
 */
#include "sum/SumParameters.h"

#include "prefs/ZQRSteppedIntParameter.h"

namespace sumparams
{
// Lists every id in the same order in which makeSumLayout adds them. The array is sized by
// kNumParameters, so adding a parameter means updating the count, this list and the layout
// together.
const char* const kAllIds[kNumParameters] = { kThreshold, kRatio, kKnee, kAttack, kRelease, kAutoRelease, kCollapse,
                                              kMakeup, kDetector, kDist, kReleaseSync, kMix, kBus, kBypass, kNull,
                                              kUnison, kStereoLink, kGlobalDetHpf, kGlobalDetLpf, kLag };

namespace
{
juce::String fixed (float value, int decimals) { return juce::String (value, decimals); }
juce::String whole (float value) { return juce::String (juce::roundToInt (value)); }

// Frequencies of a thousand and more read in kHz with two decimals.
juce::String frequencyText (float value)
{
    // For example, 1250 reads "1.25 kHz" and 999 reads "999 Hz".
    if (value >= 1000.0f)
        return fixed (value / 1000.0f, 2) + " kHz";
    return whole (value) + " Hz";
}
} // namespace

juce::String decibelsText (float value) { return fixed (value, 1) + " dB"; }
juce::String ratioText (float value) { return fixed (value, 1) + ":1"; }
// The 0.01 ms grid lands a knob value of 1 a hair below 1.0 in float; it must still read "1.0 ms".
juce::String attackTimeText (float value) { return fixed (value, value < 0.995f ? 2 : 1) + " ms"; }

// For example, 1500 reads "1.50 s" and 250 reads "250 ms".
juce::String releaseTimeText (float value)
{
    if (value >= 1000.0f)
        return fixed (value / 1000.0f, 2) + " s";
    return whole (value) + " ms";
}

juce::String percentOneDecimalText (float value) { return fixed (value, 1) + " %"; }
juce::String percentWholeText (float value) { return whole (value) + " %"; }

// The detector filters only run above 20.5 Hz and below 19.9 kHz; the texts say so.
juce::String highPassText (float value) { return value <= 20.5f ? juce::String ("Off") : frequencyText (value); }
// Just under the cut-off, 19899 still reads "19.90 kHz". The default of 20000 reads "Off".
juce::String lowPassText (float value) { return value >= 19900.0f ? juce::String ("Off") : frequencyText (value); }
} // namespace sumparams

namespace
{
using Text = juce::String (*) (float);

// Builds a range from start, end, step and skew; a skew below 1 gives more of the knob's travel to
// the low end. The lambda captures the text function by value and ignores the maximum-length
// argument.
std::unique_ptr<juce::AudioParameterFloat> floatParam (const char* id, const char* name, float start, float end,
                                                       float interval, float skew, float defaultValue, Text text)
{
    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (
        [text] (float value, int) { return text (value); });
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id },
                                                        name,
                                                        juce::NormalisableRange<float> (start, end, interval, skew),
                                                        defaultValue,
                                                        attributes);
}

// Every bool parameter starts false.
std::unique_ptr<juce::AudioParameterBool> boolParam (const char* id, const char* name)
{
    return std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id }, name, false);
}

std::unique_ptr<juce::AudioParameterChoice> choiceParam (const char* id, const char* name, juce::StringArray items)
{
    // Every choice parameter starts at index 0, which here means Peak, Standard and Off.
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id }, name, items, 0);
}
} // namespace

// Builds the host-facing layout. The Bus is a stepped integer from 0 to 15 with default 0. The
// detector filter defaults of 20 Hz and 20 kHz both display "Off".
juce::AudioProcessorValueTreeState::ParameterLayout makeSumLayout()
{
    using namespace sumparams;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Attack runs from 0.03 to 100 ms in 0.01 ms steps with skew 0.3, and release runs from 10 to
    // 2000 ms in 1 ms steps. Mix and LR Link default to 100, and Cohesion, Collapse and Lag
    // default to 0.
    layout.add (floatParam (kThreshold, "Threshold", -60.0f, 0.0f, 0.1f, 1.0f, -18.0f, decibelsText),
                floatParam (kRatio, "Ratio", 1.0f, 20.0f, 0.1f, 0.5f, 4.0f, ratioText),
                floatParam (kKnee, "Knee", 0.0f, 24.0f, 0.1f, 1.0f, 6.0f, decibelsText),
                floatParam (kAttack, "Attack", 0.03f, 100.0f, 0.01f, 0.3f, 10.0f, attackTimeText),
                floatParam (kRelease, "Release", 10.0f, 2000.0f, 1.0f, 0.35f, 200.0f, releaseTimeText),
                boolParam (kAutoRelease, "Auto Release"),
                floatParam (kCollapse, "Collapse", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, percentOneDecimalText),
                floatParam (kMakeup, "Makeup", -12.0f, 24.0f, 0.1f, 1.0f, 0.0f, decibelsText),
                choiceParam (kDetector, "Detector", { "Peak", "RMS" }),
                choiceParam (kDist, "Distribution", { "Standard", "Adaptive", "Density", "Peer" }),
                choiceParam (kReleaseSync, "Release Sync", { "Off", "1/32", "1/16", "1/8T", "1/8", "1/4T", "1/4" }),
                floatParam (kMix, "Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, percentWholeText),
                std::make_unique<ZQRSteppedIntParameter> (juce::ParameterID { kBus }, "Bus", 0, 15, 0),
                boolParam (kBypass, "Bypass"),
                boolParam (kNull, "Null Test"),
                floatParam (kUnison, "Cohesion", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, percentWholeText),
                floatParam (kStereoLink, "LR Link", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, percentWholeText),
                floatParam (kGlobalDetHpf, "Global Detector HPF", 20.0f, 2000.0f, 1.0f, 0.3f, 20.0f, highPassText),
                floatParam (kGlobalDetLpf, "Global Detector LPF", 200.0f, 20000.0f, 1.0f, 0.3f, 20000.0f, lowPassText),
                floatParam (kLag, "Lag", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f, percentWholeText));
    return layout;
}
