/*
 * Draws the editors' text buttons and rotary knobs in a flat style on top of LookAndFeel_V4. A
 * button is a rounded face with an ink outline and, while its toggle is off, a drop shadow. Its
 * text goes through drawLine, so it shrinks to fit or is left out rather than cut, and a shared
 * kTextHeight property can cap its height. A rotary is a shaded body, a coloured cap chosen by the
 * kCap property, a dashed ring and a pointer.
 */
#include "ui/ZQRLookAndFeel.h"
#include "ui/ZQRFonts.h"
#include "ui/ZQRPalette.h"
#include "ui/ZQRProperties.h"
#include "ui/ZQRText.h"

using namespace zqrui;

void ZQRLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                           bool, bool)
{
    auto r = button.getLocalBounds().toFloat().reduced (2.0f);
    // On a button under 4 pixels wide or high, the 2-pixel inset would give a negative size; this
    // clamps it to zero.
    r.setSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
    // The corner radius is a fifth of the face height but at least 4: a 40-pixel button (36 after
    // the inset) gets 7.2, and a 10-pixel one (6 after the inset) gets 4.
    const auto corner = r.getHeight() > 0.0f ? juce::jmax (0.2f * r.getHeight(), 4.0f) : 4.0f;

    // Only an untoggled button casts the shadow, 3 pixels right and down, so a toggled one looks
    // pressed into the panel.
    if (! button.getToggleState())
    {
        g.setColour (kInk.withAlpha (0.5f));
        g.fillRoundedRectangle (r.translated (3.0f, 3.0f), corner);
    }

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (r, corner);
    g.setColour (kInk);
    g.drawRoundedRectangle (r, corner, 2.5f);
}

juce::Font ZQRLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The text is 0.4 of the button height, held to 10..30: 40 pixels gives 16, 20 gives 10 and
    // 100 gives 30.
    return sansFont (juce::jlimit (10.0f, 30.0f, 0.4f * (float) buttonHeight), juce::Font::bold);
}

void ZQRLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    g.setColour (button.findColour (colourId));
    auto font = getTextButtonFont (button, button.getHeight());
    // Buttons that must look alike (a row of them) share a height set by their owner.
    if (button.getProperties().contains (kTextHeight))
        font = font.withHeight (juce::jmin (font.getHeight(), (float) button.getProperties()[kTextHeight]));
    drawLine (g, button.getButtonText(), buttonTextBox (button.getLocalBounds()), font,
              juce::Justification::centred);
}

void ZQRLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float, float, juce::Slider& slider)
{
    const auto r = (float) juce::jmin (width, height) / 2.0f;
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;

    g.setGradientFill (juce::ColourGradient (kFace2, cx, cy - 0.25f * r, kFace3, cx, cy + r, true));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.drawEllipse (cx - r + 1.0f, cy - r + 1.0f, 2.0f * r - 2.0f, 2.0f * r - 2.0f, 1.5f);

    // A knob without the property reads 0 and so gets the brass cap.
    const int cap = slider.getProperties().getWithDefault (kCap, 0);
    const auto [shade, highlight] = cap == kCapBrass ? std::pair (kBrassLo, kBrassHi)
                                  : cap == kCapPink  ? std::pair (kPinkLo, kPinkHi)
                                                     : std::pair (kTealLo, kTealHi);
    const auto c = 0.76f * r;

    g.setGradientFill (juce::ColourGradient (highlight, cx, cy - 0.36f * c, shade, cx, cy + c, true));
    g.fillEllipse (cx - c, cy - c, 2.0f * c, 2.0f * c);
    g.setColour (kInk);
    g.drawEllipse (cx - c, cy - c, 2.0f * c, 2.0f * c, juce::jmax (0.07f * c, 2.0f));

    juce::Path ring, dashed;
    ring.addEllipse (cx - 0.8f * c, cy - 0.8f * c, 1.6f * c, 1.6f * c);
    const float dashes[] = { 4.0f, 4.0f };
    juce::PathStrokeType (1.5f).createDashedStroke (dashed, ring, dashes, 2);
    g.setColour (kInk.withAlpha (0.3f));
    g.fillPath (dashed);

    // sliderPos 0..1 maps to -150..+150 degrees, and 0.5 points straight up. With sin for x and
    // minus cos for y (screen y grows downward), larger values turn clockwise.
    const auto angle = juce::degreesToRadians (sliderPos * 300.0f - 150.0f);
    g.setColour (kInk);
    g.drawLine (cx, cy, cx + 0.72f * c * std::sin (angle), cy - 0.72f * c * std::cos (angle),
                juce::jmax (0.09f * c, 3.0f));
}
