#pragma once

#include "ui/ZQRProperties.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The look-and-feel of the cream push buttons: a cream face with a soft shadow that takes
    the button's "qbAccentColour" while it is down (or toggled on, for a toggling button),
    and upper-case monospaced text. */
class QBButtonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QBButtonLookAndFeel() = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    /** The one hook for per-button setup; call it on every cream button before giving it
        this look. It changes nothing today. */
    static void configureButton (juce::Button&);

    static constexpr juce::uint32 kDefaultAccent = 0xffe85f93;
};
