#pragma once

#include <juce_graphics/juce_graphics.h>

// Both editors are designed on a fixed canvas and scaled by (window width / canvas width).
// Pixel values round to the nearest integer with ties to even (juce::roundToInt), each
// coordinate on its own. The scale keeps the caller's precision (float or double).
namespace zqrui
{
template <typename Scale>
int px (float design, Scale s) noexcept
{
    return juce::roundToInt (design * s);
}

template <typename Scale>
juce::Rectangle<int> toPixels (juce::Rectangle<float> design, Scale s) noexcept
{
    return { px (design.getX(), s), px (design.getY(), s), px (design.getWidth(), s), px (design.getHeight(), s) };
}
} // namespace zqrui
