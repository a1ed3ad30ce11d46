#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>

// Headless rendering helpers: components are painted straight into images, no display needed.
namespace uitest
{
struct JuceEnvironment : ::testing::Environment
{
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

inline const juce::Colour kBackground { 0xff808080 };

/** Paints the component (and its children) over a grey background. */
inline juce::Image render (juce::Component& component, juce::Colour background = kBackground)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

/** Keeps the image for a person to look at: $ZQR_TEST_OUTPUT_DIR/ui/<name>.png. */
inline void save (const juce::Image& image, const juce::String& name)
{
    const char* dir = std::getenv ("ZQR_TEST_OUTPUT_DIR");
    const auto folder = juce::File (dir != nullptr ? juce::String (dir) : juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName())
                            .getChildFile ("ui");
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

/** Largest difference of the three colour channels. */
inline int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

/** What a colour looks like painted at some opacity over an opaque one. */
inline juce::Colour over (juce::Colour top, float opacity, juce::Colour bottom)
{
    return bottom.interpolatedWith (top.withAlpha (1.0f), opacity * top.getFloatAlpha());
}

/** Pixels in the area within tolerance of the colour. */
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += distance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
    return n;
}
} // namespace uitest
