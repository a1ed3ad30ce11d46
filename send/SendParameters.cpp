/*
 * Builds the Send's host parameter layout and the value texts that hosts and the editor show.
 * Continuous parameters come from one lambda that sets step, skew, default and a text function;
 * the bus is a stepped integer and the last two are booleans. The texts round half to even, so the
 * same value always gives the same digits.
 */
#include "send/SendParameters.h"

#include "prefs/ZQRSteppedIntParameter.h"

#include <cmath>

namespace sendparams
{
// Non-finite input comes back unchanged. For an exact half, fmod picks the even neighbour,
// negatives included: -2.5 has lower -3, fmod gives -1, so the result is -2; -3.5 has lower -4,
// fmod gives zero, so it stays -4.
double roundHalfEven (double v) noexcept
{
    if (! std::isfinite (v))
        return v;
    const double lower = std::floor (v);
    const double fraction = v - lower;
    if (fraction > 0.5)
        return lower + 1.0;
    if (fraction < 0.5)
        return lower;
    return std::fmod (lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

namespace
{
juce::String wholeNumber (double v)
{
    const double rounded = roundHalfEven (v);
    return juce::String ((juce::int64) (rounded == 0.0 ? 0.0 : rounded));
}

juce::String frequencyText (float hz)
{
    // From 1000 Hz up the value shows in kHz with two decimals, e.g. 1500 reads "1.50 kHz". Below
    // that it shows whole hertz.
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 2) + " kHz";
    return wholeNumber (hz) + " Hz";
}
} // namespace

juce::String trimText (float db)
{
    // Avoid "-0.0 dB" for values that round to zero.
    const float tenths = (float) roundHalfEven ((double) db * 10.0);
    // Rounds to tenths first, so 0.25 becomes 2.5, rounds to 2 and reads "0.2 dB".
    return juce::String (tenths == 0.0f ? 0.0f : tenths / 10.0f, 1) + " dB";
}

juce::String hpfText (float hz)
{
    // Within half a hertz of the 20 Hz minimum the filter reads "Off". The LPF reads "Off" from
    // 19900 Hz up.
    return hz <= 20.5f ? juce::String ("Off") : frequencyText (hz);
}

juce::String lpfText (float hz)
{
    return hz >= 19900.0f ? juce::String ("Off") : frequencyText (hz);
}

juce::String percentText (float percent)
{
    return wholeNumber (percent) + " %";
}
} // namespace sendparams

juce::AudioProcessorValueTreeState::ParameterLayout makeSendLayout()
{
    using namespace sendparams;
    using juce::AudioParameterFloatAttributes;

    // Every float parameter is version 0 of its ID. The text function ignores the length argument
    // the host passes.
    auto floatParam = [] (const char* id, const char* name, float lo, float hi, float step, float skew,
                          float defaultValue, juce::String (*text) (float))
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 0 }, name, juce::NormalisableRange<float> (lo, hi, step, skew), defaultValue,
            AudioParameterFloatAttributes().withStringFromValueFunction ([text] (float v, int) { return text (v); }));
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The filters' skew of 0.3 gives low frequencies more travel. Trim moves in 0.1 dB steps and
    // percentages in 0.1 steps.
    layout.add (floatParam (kInputTrim, "Input Trim", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f, trimText),
                floatParam (kDetHpf, "Detector HPF", 20.0f, 2000.0f, 1.0f, 0.3f, 20.0f, hpfText),
                floatParam (kDetLpf, "Detector LPF", 200.0f, 20000.0f, 1.0f, 0.3f, 20000.0f, lpfText),
                floatParam (kStereoLink, "LR Link", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, percentText),
                floatParam (kDryWet, "Dry/Wet", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, percentText),
                floatParam (kSendToSum, "Send to Sum", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f, percentText),
                std::make_unique<ZQRSteppedIntParameter> (juce::ParameterID { kBus, 0 }, "Bus", 0, 15, 0),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { kBypass, 0 }, "Bypass", false),
                std::make_unique<juce::AudioParameterBool> (juce::ParameterID { kAdvanced, 0 },
                                                            "Advanced Send Controls", false));
    return layout;
}
