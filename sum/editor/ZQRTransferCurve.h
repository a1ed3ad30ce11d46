#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZQRSumProcessor;

// The static input/output curve of the current compressor settings over -60..0 dB, with a
// 1:1 reference, a dB grid and a live dot placing the loudest Send's level on the curve.
// Reads the parameters and the processor's status afresh at every paint (message thread).
class ZQRTransferCurve : public juce::Component
{
public:
    struct Settings
    {
        float thresholdDb = -18.0f;
        float ratio = 4.0f;   // never below 1
        float kneeDb = 6.0f;
        bool adaptive = false;
    };

    ZQRTransferCurve (ZQRSumProcessor&, juce::RangedAudioParameter* threshold,
                      juce::RangedAudioParameter* ratio, juce::RangedAudioParameter* knee);

    Settings currentSettings() const;

    // Output level for an input level, both pinned to -60..0 dB.
    static float curveOutputDb (float inputDb, const Settings&);

    // Plot area inside the given bounds, and a level pair mapped into it.
    static juce::Rectangle<float> plotArea (juce::Rectangle<float> bounds);
    // Grid label height, and the left margin that holds the labels.
    static float gridLabelHeight (juce::Rectangle<float> bounds);
    static float leftMargin (juce::Rectangle<float> bounds);
    static juce::Point<float> mapLevels (juce::Rectangle<float> plot, float inputDb, float outputDb);

    // The 61-point curve from -60 to 0 dB, in the coordinates of the given plot.
    static juce::Path curvePath (juce::Rectangle<float> plot, const Settings&);

    // The dot is shown while the timeline runs and at least one Send is read.
    bool liveDotVisible() const;
    juce::String captionText() const;

    void paint (juce::Graphics&) override;

private:
    ZQRSumProcessor& processor;
    juce::RangedAudioParameter* thresholdParam;
    juce::RangedAudioParameter* ratioParam;
    juce::RangedAudioParameter* kneeParam;
};
