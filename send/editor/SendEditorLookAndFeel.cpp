/*
 * Shrinks a button caption's font when its text is wider than the button minus half the button's
 * height, never going below 8.
 */
#include "send/editor/SendEditorLookAndFeel.h"

juce::Font SendEditorLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    auto font = ZQRLookAndFeel::getTextButtonFont (button, buttonHeight);
    const auto available = (float) button.getWidth() - 0.5f * (float) buttonHeight;
    const auto needed = font.getStringWidthFloat (button.getButtonText());
    // A button narrower than half its height leaves no positive width, so its font is left
    // unchanged.
    if (needed > available && available > 0.0f)
        font.setHeight (juce::jmax (font.getHeight() * available / needed, 8.0f));
    return font;
}
