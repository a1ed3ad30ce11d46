#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look-and-feel each editor installs on itself: flat buttons that sink when toggled on,
    and a purple rotary with a metal cap chosen by the "zqrCap" property. Everything else is
    the LookAndFeel_V4 default. */
class ZQRLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZQRLookAndFeel() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    /** Always sweeps -150..+150 degrees, whatever angles the slider asks for. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
};
