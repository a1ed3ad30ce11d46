#pragma once

#include "ui/ZQRLookAndFeel.h"

// The kit's editor look, with button captions shrunk to fit their button's width: at the
// Send's narrow sizes "Don't Show Again" would otherwise run past its button's edges.
class SendEditorLookAndFeel : public ZQRLookAndFeel
{
public:
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
};
