#pragma once

#include "support/TestImages.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Headless rendering helpers: components are painted straight into images, no display needed.
namespace uitest
{
using JuceEnvironment = zqrtest::JuceGuiEnvironment;

inline const juce::Colour kBackground { 0xff808080 };

/** Paints the component (and its children) over a grey background. */
inline juce::Image render (juce::Component& component, juce::Colour background = kBackground)
{
    return zqrtest::renderComponent (component, background);
}

/** Keeps the image for a person to look at: $ZQR_TEST_OUTPUT_DIR/ui/<name>.png. */
inline void save (const juce::Image& image, const juce::String& name)
{
    zqrtest::savePng (image, "ui", name);
}

using zqrtest::countNear;
using zqrtest::distance;

/** What a colour looks like painted at some opacity over an opaque one. */
inline juce::Colour over (juce::Colour top, float opacity, juce::Colour bottom)
{
    return bottom.interpolatedWith (top.withAlpha (1.0f), opacity * top.getFloatAlpha());
}

} // namespace uitest
