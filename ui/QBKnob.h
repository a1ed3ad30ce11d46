#pragma once

#include "ui/ZQRProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qb
{
/** 96 x 96 grain tile shared by every knob face: built on first use, kept for the process. */
const juce::Image& grainTexture();

/** The seed of the grain's random generator. */
constexpr juce::int64 kGrainSeed = 6958359;
} // namespace qb

/** The look-and-feel of every parameter knob: a dark grained face, a cream pointer, a faint
    track and a value arc in the knob's "qbAccentColour" (from the middle when "qbBipolar"). */
class QBKnobLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QBKnobLookAndFeel() = default;

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    /** Puts a slider into knob form: rotary vertical drag over -150..+150 degrees, no text box,
        180 px for the full range, scroll wheel on. Call it, then give the slider this look. */
    static void configureSlider (juce::Slider&);

    static constexpr juce::uint32 kDefaultAccent = 0xffe8b54a;
};
