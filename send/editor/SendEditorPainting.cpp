/*
 * Paints the Send editor's face: section boxes, knob captions, lamps, the status and mode strips,
 * and Sum chips. Each painter takes pixel rectangles and the editor scale s, and converts its
 * design-unit sizes through scaled and lineWidth. Text goes through drawCentredText or zqrui
 * helpers, which try alternative wordings in order and fall back to the last one.
 */
#include "send/editor/SendEditorPainting.h"

#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRText.h"

namespace sendpaint
{
namespace
{
// Converts a design-unit size to pixels; for example, 14 units at s = 0.5 gives 7.
float scaled (double s, float designUnits) { return (float) (designUnits * s); }

// Hairlines scaled down to tiny UI sizes would vanish; keep at least one pixel.
float lineWidth (double s, float designUnits) { return juce::jmax (1.0f, scaled (s, designUnits)); }
} // namespace

juce::Font boldFont (float height)
{
    return zqrui::sansFont (height, juce::Font::bold);
}

void drawCentredText (juce::Graphics& g, const juce::StringArray& wordings, juce::Rectangle<int> area, float height,
                      juce::Colour colour)
{
    g.setColour (colour);
    // The box keeps the area's centre but is at least kMinTextHeight + 2 tall, so text in a very
    // short area still has room and spills evenly above and below it.
    const auto box = area.toFloat().withSizeKeepingCentre ((float) area.getWidth(),
                                                           juce::jmax ((float) area.getHeight(), zqrui::kMinTextHeight + 2.0f));
    const auto font = boldFont (zqrui::readable (height));
    for (const auto& text : wordings)
        if (zqrui::fittedHeight (font, text, box) > 0.0f || &text == &wordings.getReference (wordings.size() - 1))
        {
            zqrui::drawLine (g, text, box, font, juce::Justification::centred);
            return;
        }
}

void drawSectionBox (juce::Graphics& g, juce::Rectangle<int> box, const juce::String& caption, double s)
{
    const auto r = box.toFloat();
    // The corner radius scales with s, and the outline width keeps a one-pixel floor.
    const auto corner = scaled (s, 14.0f);
    g.setColour (zqrui::kCream.withAlpha (0.05f));
    g.fillRoundedRectangle (r, corner);
    g.setColour (zqrui::kCream.withAlpha (0.16f));
    g.drawRoundedRectangle (r, corner, lineWidth (s, 2.0f));

    // The caption band starts 10 design units below the box's top, is 22 units tall and spans the
    // full box width.
    const juce::Rectangle<int> captionArea (box.getX(), box.getY() + juce::roundToInt (10.0 * s), box.getWidth(),
                                            juce::roundToInt (22.0 * s));
    drawCentredText (g, caption, captionArea, scaled (s, 17.0f), zqrui::kCreamDim);
}

void drawKnobCaption (juce::Graphics& g, juce::Rectangle<int> knob, const juce::StringArray& label,
                      const juce::String& value, juce::Colour valueColour, double s)
{
    // The label and value bands reach 20 design units past each side of the knob, so captions can
    // be wider than the knob. The label starts 4 units below the knob; the value starts 24 units
    // below, just under the 20-unit label band.
    const auto margin = juce::roundToInt (20.0 * s);
    const juce::Rectangle<int> labelArea (knob.getX() - margin, knob.getBottom() + juce::roundToInt (4.0 * s),
                                          knob.getWidth() + 2 * margin, juce::roundToInt (20.0 * s));
    const juce::Rectangle<int> valueArea (knob.getX() - margin, knob.getBottom() + juce::roundToInt (24.0 * s),
                                          knob.getWidth() + 2 * margin, juce::roundToInt (22.0 * s));
    drawCentredText (g, label, labelArea, scaled (s, 16.0f), zqrui::kCreamDim);
    drawCentredText (g, { value }, valueArea, scaled (s, 18.0f), valueColour);
}

void drawLamp (juce::Graphics& g, juce::Rectangle<int> rect, bool on, juce::Colour colour,
               const juce::StringArray& caption, float captionWidth, double s)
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
        // The lit core is inset by 14% of the lamp width on each side; for example, a 44-pixel
        // lamp gets a core 44 - 2*6.16 = 31.68 pixels wide.
        const auto inset = 0.14f * w;
        g.setColour (colour);
        g.fillEllipse (r.getX() + inset, r.getY() + inset, juce::jmax (w - 2.0f * inset, 0.0f),
                       juce::jmax (r.getHeight() - 2.0f * inset, 0.0f));
    }

    g.setColour (zqrui::kInk);
    // The rim width is 8% of the lamp width, with a one-pixel floor.
    g.drawEllipse (r, juce::jmax (0.08f * w, 1.0f));

    // The caption width is the larger of 80 design units and captionWidth. It is centred on the
    // lamp by integer halving, so it may extend past the lamp on both sides.
    const auto width = juce::jmax (juce::roundToInt (80.0 * s), juce::roundToInt (captionWidth));
    const juce::Rectangle<int> captionArea (rect.getX() + rect.getWidth() / 2 - width / 2,
                                            rect.getBottom() + juce::roundToInt (6.0 * s), width,
                                            juce::roundToInt (18.0 * s));
    drawCentredText (g, caption, captionArea, scaled (s, 13.0f), zqrui::kCreamDim);
}

void drawStatusStrip (juce::Graphics& g, juce::Rectangle<int> strip, bool sumPresent, const juce::StringArray& wordings, double s)
{
    const auto r = strip.toFloat();
    // The dot is 16 design units across, placed 8 units in from the strip's left edge and centred
    // vertically.
    const auto dot = scaled (s, 16.0f);
    g.setColour (sumPresent ? zqrui::kTeal : zqrui::kCreamDim);
    g.fillEllipse (r.getX() + scaled (s, 8.0f), r.getCentreY() - dot / 2.0f, dot, dot);

    // Text starts 34 design units in, past the dot. A strip narrower than that yields a zero-width
    // box.
    const auto indent = juce::roundToInt (34.0 * s);
    g.setColour (zqrui::kCream);
    const juce::Rectangle<float> box ((float) (strip.getX() + indent), (float) strip.getY(),
                                      (float) juce::jmax (strip.getWidth() - indent, 0), (float) strip.getHeight());
    // Tries the wordings in order and stops at the first for which drawWrapped returns true. Only
    // the last wording is passed true as drawWrapped's final argument.
    for (int i = 0; i < wordings.size(); ++i)
        if (zqrui::drawWrapped (g, wordings[i], box, boldFont (zqrui::readable (scaled (s, 21.0f))), juce::Justification::centredLeft, 2,
                                zqrui::kMinTextHeight, i == wordings.size() - 1))
            return;
}

void drawTrackColourBar (juce::Graphics& g, juce::Rectangle<int> strip, juce::Colour colour, double s)
{
    const auto r = strip.toFloat();
    const auto w = scaled (s, 4.0f);
    g.setColour (colour);
    // The bar is 4 design units wide and shifted 2 units left, so it is centred on the strip's
    // left edge. It covers the middle 60% of the strip's height and has fully rounded ends.
    g.fillRoundedRectangle (r.getX() - scaled (s, 2.0f), r.getY() + r.getHeight() * 0.2f, w, r.getHeight() * 0.6f, w / 2.0f);
}

void drawSumChip (juce::Graphics& g, juce::Rectangle<int> chip, int bus, double s)
{
    const auto r = chip.toFloat();
    const auto corner = scaled (s, 7.0f);
    g.setColour (zqrui::busColour (bus));
    g.fillRoundedRectangle (r, corner);
    g.setColour (zqrui::kInk);
    g.drawRoundedRectangle (r, corner, lineWidth (s, 2.0f));
    // Wordings run from longest to shortest, so a narrow chip falls back to "Bus N" and then to
    // the bare number. The text area is inset 4 design units on each side.
    drawCentredText (g, { "Sum on Bus " + juce::String (bus), "Bus " + juce::String (bus), juce::String (bus) },
                     chip.reduced (juce::roundToInt (4.0 * s), 0), scaled (s, 16.0f), zqrui::kInk);
}

float fittedChipFontHeight (const juce::String& text, float chipWidth, double s)
{
    auto height = scaled (s, 18.0f);
    // Leaves 14 design units of padding. The one-pixel floor keeps the shrink ratio below from
    // dividing by a zero or negative width.
    const auto available = juce::jmax (chipWidth - scaled (s, 14.0f), 1.0f);
    const auto textWidth = boldFont (height).getStringWidthFloat (text);
    // Shrinks in proportion; for example, at s = 1 a 200-pixel-wide text with 120 pixels available
    // gets 18 * 120 / 200 = 10.8, above the floor of 9.
    if (textWidth > available)
        height = juce::jmax (height * available / textWidth, scaled (s, 9.0f));
    return height;
}

void drawModeStrip (juce::Graphics& g, juce::Rectangle<int> strip, const juce::String& chipText, juce::Colour chipColour,
                    const juce::StringArray& latencyWordings, double s)
{
    const auto r = strip.toFloat();
    // The chip takes the left 42% of the strip, and the latency text takes the rest.
    const auto chipWidth = 0.42f * r.getWidth();
    const auto inset = scaled (s, 1.0f);

    juce::Path outline;
    // The outline is inset by one design unit so the stroke stays inside the strip. Negative sizes
    // are clamped to zero.
    outline.addRoundedRectangle (r.getX() + inset, r.getY() + inset, juce::jmax (chipWidth - 2.0f * inset, 0.0f),
                                 juce::jmax (r.getHeight() - 2.0f * inset, 0.0f), scaled (s, 8.0f));
    // The dash and gap lengths also keep a one-pixel floor, so the pattern does not collapse at
    // small scales.
    const float dashes[] = { lineWidth (s, 6.0f), lineWidth (s, 5.0f) };
    juce::Path dashed;
    juce::PathStrokeType (lineWidth (s, 2.0f)).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (zqrui::kCream.withAlpha (0.4f));
    g.fillPath (dashed);

    const auto chipArea = r.withWidth (chipWidth).reduced (juce::jmax (2.0f, scaled (s, 7.0f)), 0.0f);
    g.setColour (chipColour);
    // As in drawCentredText, the text box is raised to at least kMinTextHeight + 2 around the
    // chip's centre.
    zqrui::drawLine (g, chipText, chipArea.withSizeKeepingCentre (chipArea.getWidth(), juce::jmax (chipArea.getHeight(), zqrui::kMinTextHeight + 2.0f)),
                     boldFont (zqrui::readable (fittedChipFontHeight (chipText, chipWidth, s))), juce::Justification::centred);

    // The latency text fills the strip to the right of the chip, inset at least 2 pixels on each
    // side, then rounded to integer pixels for drawCentredText.
    drawCentredText (g, latencyWordings, r.withTrimmedLeft (chipWidth).reduced (juce::jmax (2.0f, scaled (s, 4.0f)), 0.0f).toNearestInt(),
                     scaled (s, 17.0f), zqrui::kCreamDim);
}
} // namespace sendpaint
