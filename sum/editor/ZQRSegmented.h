#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

// A row of equal segments acting as a radio group on one choice parameter. A click chooses
// the segment under the pointer inside a host-visible change gesture. It keeps no state of
// its own: each paint reads the parameter, so automation shows at the next repaint.
class ZQRSegmented : public juce::SettableTooltipClient,
                     public juce::Component
{
public:
    ZQRSegmented (juce::RangedAudioParameter* parameter, juce::StringArray itemLabels, juce::Colour active);

    // round((n - 1) x normalised value), clamped to 0..n - 1; 0 without items or parameter.
    int currentIndex() const;

    // The bold label font height for a width and height: shrunk (never below 8) until the
    // widest upper-cased label fits its segment.
    float labelFontHeight (float width, float height) const;

    // What paint draws at a size: the first wording set (items, then each of shorterItems)
    // whose widest label fits its segment at a readable height, and that height. An empty set
    // when none fits.
    struct Labels
    {
        juce::StringArray texts;
        float height = 0.0f;
    };
    Labels labelsFor (float width, float height) const;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    juce::RangedAudioParameter* param = nullptr;   // not owned
    juce::StringArray items;
    std::vector<juce::StringArray> shorterItems;   // deliberate abbreviations, longest first
    juce::Colour activeColour;
    bool largeStyle = false;   // corner 12 / line 3 / text 0.40 h instead of 10 / 2.5 / 0.36 h
    std::function<void (const juce::String&)> onChange;
};
