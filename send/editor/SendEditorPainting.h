#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing primitives of the Send editor's face. Rectangles are in pixels; `s` is the
// editor's scale, applied to every design-unit size (fonts, insets, line widths).
namespace sendpaint
{
juce::Font boldFont (float height);

// One line centred in the area: the first wording that reads there (design height raised to
// the readable floor, shrunk to fit), or nothing.
void drawCentredText (juce::Graphics&, const juce::StringArray& wordings, juce::Rectangle<int> area, float height,
                      juce::Colour colour);

// Rounded translucent box with its caption along the top edge.
void drawSectionBox (juce::Graphics&, juce::Rectangle<int> box, const juce::String& caption, double s);

// Caption and value text under a knob whose pixel bounds are `knob`.
void drawKnobCaption (juce::Graphics&, juce::Rectangle<int> knob, const juce::StringArray& labelWordings,
                      const juce::String& value, juce::Colour valueColour, double s);

// Activity lamp: dark well, coloured core while on, ink rim, caption underneath.
// The caption may use the width `captionWidth` (pixels) centred under the lamp.
void drawLamp (juce::Graphics&, juce::Rectangle<int> rect, bool on, juce::Colour colour,
               const juce::StringArray& captionWordings, float captionWidth, double s);

// Status dot and connection text.
void drawStatusStrip (juce::Graphics&, juce::Rectangle<int> strip, bool sumPresent, const juce::StringArray& wordings, double s);

// The host's colour of the track: a short bar at the strip's left edge.
void drawTrackColourBar (juce::Graphics&, juce::Rectangle<int> strip, juce::Colour colour, double s);

// One "Sum on Bus N" chip.
void drawSumChip (juce::Graphics&, juce::Rectangle<int> chip, int bus, double s);

// Dashed mode chip with its text, and the latency text beside it.
void drawModeStrip (juce::Graphics&, juce::Rectangle<int> strip, const juce::String& chipText, juce::Colour chipColour,
                    const juce::StringArray& latencyWordings, double s);

// Font height for the mode chip: 18 design units, shrunk to fit the chip but never below 9.
float fittedChipFontHeight (const juce::String& text, float chipWidth, double s);
} // namespace sendpaint
