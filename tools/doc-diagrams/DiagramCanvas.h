#pragma once

#include <juce_graphics/juce_graphics.h>

// A small kit for the documentation's diagrams: lanes, boxes with a title and a few lines, and
// labelled arrows, drawn on a white page at a fixed scale.
class DiagramCanvas
{
public:
    DiagramCanvas (int width, int height);

    // A horizontal band with its name at the left, behind everything drawn later.
    void lane (float top, float height, const juce::String& name, juce::Colour tint);
    // A box with a bold title and lines of smaller text below it.
    void box (juce::Rectangle<float> area, const juce::String& title, const juce::StringArray& lines,
              juce::Colour fill);
    // An arrow from `from` to `to` with an optional label beside its middle.
    void arrow (juce::Point<float> from, juce::Point<float> to, const juce::String& label = {},
                juce::Colour colour = juce::Colours::black);
    void caption (juce::Rectangle<float> area, const juce::String& text);

    const juce::Image& image() const noexcept { return page; }

private:
    juce::Image page;
    juce::Graphics g;
};
