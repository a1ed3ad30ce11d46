#pragma once

#include <juce_graphics/juce_graphics.h>

// Shortening a text that comes from outside (a host's track name) to the width it may take.
// Message thread only.
namespace zqrui
{
/** `text` itself when it is at most `width` wide in `font`; otherwise its longest start that
    fits together with a trailing ellipsis, cut between whole characters (a letter keeps its
    combining marks); empty when not even one character and the ellipsis fit. */
juce::String elideToWidth (const juce::String& text, const juce::Font& font, float width);
} // namespace zqrui
