/*
 * Replaces Label's painting with one zqrui::drawLine call in the label's colour, font and
 * justification.
 */
#include "ui/ZQRFittedLabel.h"
#include "ui/ZQRText.h"

void ZQRFittedLabel::paint (juce::Graphics& g)
{
    g.setColour (findColour (juce::Label::textColourId));
    zqrui::drawLine (g, getText(), getLocalBounds().toFloat(), getFont(), getJustificationType());
}
