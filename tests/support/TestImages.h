#pragma once

// Helpers for tests that paint components into images and keep them for a person to look at.
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace zqrtest
{
// JUCE's message manager for the whole test run.
struct JuceGuiEnvironment : ::testing::Environment
{
    void SetUp() override { gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { gui.reset(); }
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};

// $ZQR_TEST_OUTPUT_DIR/<subfolder> (the system's temporary folder without it), created.
inline juce::File testOutputFolder (const juce::String& subfolder = {})
{
    const char* dir = std::getenv ("ZQR_TEST_OUTPUT_DIR");
    auto folder = juce::File (dir != nullptr ? juce::String (dir)
                                             : juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName());
    if (subfolder.isNotEmpty())
        folder = folder.getChildFile (subfolder);
    folder.createDirectory();
    return folder;
}

// Paints the component and its children into an image, over `background`.
inline juce::Image renderComponent (juce::Component& component, juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()), true);
    juce::Graphics g (image);
    g.fillAll (background);
    component.paintEntireComponent (g, false);
    return image;
}

// Writes <subfolder>/<name>.png under the test output folder; returns the file.
inline juce::File savePng (const juce::Image& image, const juce::String& subfolder, const juce::String& name)
{
    const auto file = testOutputFolder (subfolder).getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}
// Largest difference of the three colour channels.
inline int distance (juce::Colour a, juce::Colour b)
{
    return juce::jmax (std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                       std::abs (a.getBlue() - b.getBlue()));
}

// Pixels in the area within tolerance of the colour.
inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 40)
{
    int n = 0;
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += distance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;
    return n;
}
} // namespace zqrtest
