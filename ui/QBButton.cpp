/*
 * Paints the cream push buttons: a background of offset shadow, face and ink outline, and
 * upper-case monospaced text inside the border. Both background and text are wrapped in a
 * half-strength transparency layer when the button is disabled. The face takes the accent colour
 * while down; for a toggling button the toggle state stands in for the press, so an "on" button
 * stays lit. The accent is read from the button's property, with kDefaultAccent as the fallback.
 */
#include "ui/QBButton.h"
#include "ui/ZQRFonts.h"
#include "ui/ZQRText.h"

namespace
{
const juce::Colour kButtonInk { 0xff2a2118 };
const juce::Colour kButtonFace { 0xffe3d6bd };
} // namespace

void QBButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool highlighted, bool down)
{
    if (button.getClickingTogglesState())
        down = button.getToggleState();

    const auto& props = button.getProperties();
    // The property holds the ARGB value as an int; the cast through int to uint32 keeps its bits.
    const auto accent = props.contains (qb::kAccentColour)
                            ? juce::Colour ((juce::uint32) (int) props[qb::kAccentColour])
                            : juce::Colour (kDefaultAccent);

    auto r = button.getLocalBounds().toFloat().reduced (2.0f);
    // Clamps the size at zero, so a button smaller than 4 px gets an empty rectangle rather than a
    // negative one.
    r.setSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
    // 22% of the height, never under 4 px: a 30 px-high face gets a 6.6 px corner.
    const auto corner = r.getHeight() > 0.0f ? juce::jmax (0.22f * r.getHeight(), 4.0f) : 4.0f;

    // A layer rather than Graphics::setOpacity, which the next setColour would undo.
    const bool disabled = ! button.isEnabled();
    if (disabled)
        g.beginTransparencyLayer (0.5f);

    g.setColour (kButtonInk.withAlpha (0.3f));
    g.fillRoundedRectangle (r.translated (2.0f, 2.0f), corner);

    g.setColour (down ? accent : (highlighted ? kButtonFace.brighter (0.06f) : kButtonFace));
    g.fillRoundedRectangle (r, corner);

    g.setColour (kButtonInk);
    g.drawRoundedRectangle (r, corner, juce::jmax (0.045f * r.getHeight(), 2.0f));

    if (disabled)
        g.endTransparencyLayer();
}

juce::Font QBButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // 34% of the button height, held to 9..16: a 24 px button gives 8.16, raised to 9.
    auto font = zqrui::monoFont (juce::jlimit (9.0f, 16.0f, 0.34f * (float) buttonHeight), juce::Font::bold);
    font.setExtraKerningFactor (0.06f);
    return font;
}

void QBButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const bool disabled = ! button.isEnabled();
    if (disabled)
        g.beginTransparencyLayer (0.5f);

    g.setColour (kButtonInk);
    // Inside the border, so that a long word shrinks rather than runs into the outline.
    zqrui::drawLine (g, button.getButtonText().toUpperCase(), zqrui::buttonTextBox (button.getLocalBounds()),
                     getTextButtonFont (button, button.getHeight()), juce::Justification::centred);

    if (disabled)
        g.endTransparencyLayer();
}

void QBButtonLookAndFeel::configureButton (juce::Button&)
{
}
