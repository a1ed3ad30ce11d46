#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A label whose text is never cut: drawn on one line through the kit's text functions, in
    its font shrunk to fit its bounds, down to the readable floor (and left out below it). */
class ZQRFittedLabel : public juce::Label
{
public:
    using juce::Label::Label;
    void paint (juce::Graphics&) override;
};
