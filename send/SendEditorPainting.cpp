/*
 * Draws the Send editor's section boxes, knob captions, lamps, status strip, Sum chip and mode
 * strip as stateless functions, each given the Graphics, its bounds and the scale factor s. Sizes,
 * insets and font heights are design units multiplied by s, so one layout serves every editor
 * size. Each text in these functions goes through boldFont, mostly centred in a band worked out
 * from the element's own bounds.
 */
#include "send/SendEditorPainting.h"

#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"

namespace sendpaint
{
namespace
{
// Design units times the scale: at s = 1.5 a 14-unit corner becomes 21 pixels.
float scaled (double s, float designUnits) { return (float) (designUnits * s); }

// Hairlines scaled down to tiny UI sizes would vanish; keep at least one pixel.
float lineWidth (double s, float designUnits) { return juce::jmax (1.0f, scaled (s, designUnits)); }
} // namespace

juce::Font boldFont (float height)
{
    return zqrui::sansFont (height, juce::Font::bold);
}

void drawCentredText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                      juce::Colour colour)
{
    g.setColour (colour);
    g.setFont (boldFont (height));
    // With ellipses off, text wider than the area is cut rather than ending in "...".
    g.drawText (text, area, juce::Justification::centred, false);
}

// Fill and outline share one corner radius. The caption takes a 22-unit band that starts 10 units
// below the top edge and spans the box's full width.
void drawSectionBox (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& caption, double s)
{
    const auto r = box.toFloat();
    const auto corner = scaled (s, 14.0f);
    g.setColour (zqrui::kCream.withAlpha (0.05f));
    g.fillRoundedRectangle (r, corner);
    g.setColour (zqrui::kCream.withAlpha (0.16f));
    g.drawRoundedRectangle (r, corner, lineWidth (s, 2.0f));

    const juce::Rectangle<int> captionArea (box.getX(), box.getY() + juce::roundToInt (10.0 * s), box.getWidth(),
                                            juce::roundToInt (22.0 * s));
    drawCentredText (g, caption, captionArea, scaled (s, 17.0f), zqrui::kCreamDim);
}

void drawKnobCaption (juce::Graphics& g, juce::Rectangle<int> knob, const juce::String& label,
                      const juce::String& value, juce::Colour valueColour, double s)
{
    // Both bands reach 20 units past each side of the knob, so a caption wider than the knob still
    // centres under it. The value band starts where the 20-unit label band ends (4 + 20 = 24 units
    // below the knob).
    const auto margin = juce::roundToInt (20.0 * s);
    const juce::Rectangle<int> labelArea (knob.getX() - margin, knob.getBottom() + juce::roundToInt (4.0 * s),
                                          knob.getWidth() + 2 * margin, juce::roundToInt (20.0 * s));
    const juce::Rectangle<int> valueArea (knob.getX() - margin, knob.getBottom() + juce::roundToInt (24.0 * s),
                                          knob.getWidth() + 2 * margin, juce::roundToInt (22.0 * s));
    drawCentredText (g, label, labelArea, scaled (s, 16.0f), zqrui::kCreamDim);
    drawCentredText (g, value, valueArea, scaled (s, 18.0f), valueColour);
}

void drawLamp (juce::Graphics& g, juce::Rectangle<int> rect, bool on, juce::Colour colour,
               const juce::String& caption, double s)
{
    // An empty rectangle draws nothing, not even the caption.
    if (rect.getWidth() <= 0 || rect.getHeight() <= 0)
        return;

    const auto r = rect.toFloat();
    const auto w = r.getWidth();
    g.setColour (zqrui::kInk.withAlpha (0.6f));
    g.fillEllipse (r);

    if (on)
    {
        // The coloured core is inset by 14% of the width on every side. For a 20-pixel lamp that
        // is 2.8 on each side, leaving a 14.4-pixel core. jmax keeps the size from going negative.
        const auto inset = 0.14f * w;
        g.setColour (colour);
        g.fillEllipse (r.getX() + inset, r.getY() + inset, juce::jmax (w - 2.0f * inset, 0.0f),
                       juce::jmax (r.getHeight() - 2.0f * inset, 0.0f));
    }

    g.setColour (zqrui::kInk);
    // The rim is 8% of the width but never under one pixel.
    g.drawEllipse (r, juce::jmax (0.08f * w, 1.0f));

    // An 80-unit caption band, centred on the lamp and 6 units below it, so it can be wider than
    // the lamp.
    const juce::Rectangle<int> captionArea (rect.getX() + rect.getWidth() / 2 - juce::roundToInt (40.0 * s),
                                            rect.getBottom() + juce::roundToInt (6.0 * s), juce::roundToInt (80.0 * s),
                                            juce::roundToInt (18.0 * s));
    drawCentredText (g, caption, captionArea, scaled (s, 13.0f), zqrui::kCreamDim);
}

// The dot is teal while a Sum is present and dim otherwise. The text starts 34 units in and may
// wrap onto two lines.
void drawStatusStrip (juce::Graphics& g, juce::Rectangle<int> strip, bool sumPresent, const juce::String& text, double s)
{
    const auto r = strip.toFloat();
    const auto dot = scaled (s, 16.0f);
    g.setColour (sumPresent ? zqrui::kTeal : zqrui::kCreamDim);
    g.fillEllipse (r.getX() + scaled (s, 8.0f), r.getCentreY() - dot / 2.0f, dot, dot);

    const auto indent = juce::roundToInt (34.0 * s);
    g.setColour (zqrui::kCream);
    g.setFont (boldFont (scaled (s, 21.0f)));
    // The width is held at zero for a strip narrower than the indent.
    g.drawFittedText (text, strip.getX() + indent, strip.getY(), juce::jmax (strip.getWidth() - indent, 0),
                      strip.getHeight(), juce::Justification::centredLeft, 2);
}

void drawSumChip (juce::Graphics& g, juce::Rectangle<int> chip, int bus, double s)
{
    const auto r = chip.toFloat();
    const auto corner = scaled (s, 7.0f);
    g.setColour (zqrui::busColour (bus));
    g.fillRoundedRectangle (r, corner);
    g.setColour (zqrui::kInk);
    g.drawRoundedRectangle (r, corner, lineWidth (s, 2.0f));
    drawCentredText (g, "Sum on Bus " + juce::String (bus), chip, scaled (s, 16.0f), zqrui::kInk);
}

// Starts at 18 units and scales the height down in proportion until the text fits the chip less 14
// units of padding, with 9 units as the floor. At s = 1 with a 100-pixel chip, 86 pixels are free:
// a text 129 wide at height 18 gets height 12, and one 344 wide stops at 9.
float fittedChipFontHeight (const juce::String& text, float chipWidth, double s)
{
    auto height = scaled (s, 18.0f);
    const auto available = juce::jmax (chipWidth - scaled (s, 14.0f), 1.0f);
    const auto textWidth = boldFont (height).getStringWidthFloat (text);
    if (textWidth > available)
        height = juce::jmax (height * available / textWidth, scaled (s, 9.0f));
    return height;
}

// The chip takes the left 42% of the strip, framed by a dashed outline inset by one unit. The
// latency text is centred in the rest.
void drawModeStrip (juce::Graphics& g, juce::Rectangle<int> strip, const juce::String& chipText, juce::Colour chipColour,
                    const juce::String& latencyText, double s)
{
    const auto r = strip.toFloat();
    const auto chipWidth = 0.42f * r.getWidth();
    const auto inset = scaled (s, 1.0f);

    juce::Path outline;
    outline.addRoundedRectangle (r.getX() + inset, r.getY() + inset, juce::jmax (chipWidth - 2.0f * inset, 0.0f),
                                 juce::jmax (r.getHeight() - 2.0f * inset, 0.0f), scaled (s, 8.0f));
    // Dashes of 6 units with gaps of 5, each kept to at least one pixel.
    const float dashes[] = { lineWidth (s, 6.0f), lineWidth (s, 5.0f) };
    juce::Path dashed;
    juce::PathStrokeType (lineWidth (s, 2.0f)).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (zqrui::kCream.withAlpha (0.4f));
    g.fillPath (dashed);

    const auto chipArea = r.withWidth (chipWidth);
    g.setColour (chipColour);
    g.setFont (boldFont (fittedChipFontHeight (chipText, chipWidth, s)));
    g.drawText (chipText, chipArea, juce::Justification::centred, false);

    g.setColour (zqrui::kCreamDim);
    g.setFont (boldFont (scaled (s, 17.0f)));
    g.drawText (latencyText, r.withTrimmedLeft (chipWidth), juce::Justification::centred, false);
}
} // namespace sendpaint
