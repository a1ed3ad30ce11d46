/*
 * Draws diagram parts onto one RGB image through a single juce::Graphics that stays bound to it
 * for the canvas's life. Callers paint in order, so lanes drawn first sit behind the boxes and
 * arrows drawn after them. Each call sets its own colour and font, so no call depends on state
 * left by another.
 */
#include "tools/doc-diagrams/DiagramCanvas.h"

namespace
{
juce::Font textFont (float height, bool bold)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height,
                       bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace

// page is declared before g, so the image exists when the Graphics is built on it; the white fill
// is every diagram's background.
DiagramCanvas::DiagramCanvas (int width, int height)
    : page (juce::Image::RGB, width, height, true), g (page)
{
    g.fillAll (juce::Colours::white);
}

void DiagramCanvas::lane (float top, float height, const juce::String& name, juce::Colour tint)
{
    juce::Rectangle<float> band (0.0f, top, (float) page.getWidth(), height);
    g.setColour (tint);
    g.fillRect (band);
    g.setColour (tint.darker (0.6f));
    g.setFont (textFont (15.0f, true));
    // The name gets a 150-pixel column at the left, inset 10 on each side, and may wrap to 4
    // lines, which the four-line lane names of the signal-flow diagram need.
    g.drawFittedText (name, band.removeFromLeft (150.0f).reduced (10.0f).toNearestInt(),
                      juce::Justification::centredLeft, 4);
}

void DiagramCanvas::box (juce::Rectangle<float> area, const juce::String& title, const juce::StringArray& lines,
                         juce::Colour fill)
{
    g.setColour (fill);
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (fill.darker (0.7f));
    g.drawRoundedRectangle (area, 6.0f, 1.5f);

    auto inner = area.reduced (8.0f, 6.0f);
    g.setColour (juce::Colours::black);
    g.setFont (textFont (14.0f, true));
    // The title takes the top 20 pixels of the area less an 8 by 6 inset, and each line takes the
    // next 16. A 70-pixel box leaves 58, room for the title and two lines (20 + 32).
    g.drawFittedText (title, inner.removeFromTop (20.0f).toNearestInt(), juce::Justification::centredLeft, 1);
    g.setFont (textFont (12.0f, false));
    for (const auto& line : lines)
        g.drawFittedText (line, inner.removeFromTop (16.0f).toNearestInt(), juce::Justification::centredLeft, 1);
}

void DiagramCanvas::arrow (juce::Point<float> from, juce::Point<float> to, const juce::String& label,
                           juce::Colour colour)
{
    g.setColour (colour);
    g.drawArrow ({ from, to }, 2.0f, 10.0f, 9.0f);
    if (label.isEmpty())
        return;
    const auto middle = (from + to) * 0.5f;
    g.setFont (textFont (12.0f, false));
    // The label starts 6 pixels right of the midpoint, in an 18-pixel row centred on it vertically
    // and up to 260 wide.
    g.drawFittedText (label, juce::Rectangle<float> (middle.x + 6.0f, middle.y - 9.0f, 260.0f, 18.0f).toNearestInt(),
                      juce::Justification::centredLeft, 1);
}

void DiagramCanvas::caption (juce::Rectangle<float> area, const juce::String& text)
{
    g.setColour (juce::Colours::darkgrey);
    g.setFont (textFont (13.0f, false));
    g.drawFittedText (text, area.toNearestInt(), juce::Justification::centredLeft, 3);
}
