/*
 * Renders a plate by drawing vector layers through the design-to-image transform, with pixel
 * textures applied between them. It can also outline feature areas on a copy for checking. One
 * generator seeded from the layout is consumed in a fixed order, brushing then screw turns then
 * grain, so the seed fixes the result.
 */
#include "ui/artwork/generator/PlateRenderer.h"
#include "ui/artwork/generator/PlatePainter.h"
#include "ui/artwork/generator/PlateTexture.h"

namespace artwork
{
juce::Image renderPlate (const PlateLayout& layout)
{
    juce::Image image (juce::Image::RGB, layout.imageWidth, layout.imageHeight, true,
                       juce::SoftwareImageType());
    juce::Random random (layout.seed);

    {
        juce::Graphics g (image);
        g.addTransform (layout.designToImage());
        painter::paintFace (g, layout);
    }

    // Brushing runs after the face alone, so joints and hardware lie on it unbrushed. Each
    // Graphics is scoped to end before textures write pixels directly.
    texture::brush (image, random, 0.035f);

    {
        juce::Graphics g (image);
        g.addTransform (layout.designToImage());
        painter::paintJoints (g, layout);

        for (auto& feature : layout.features)
            painter::paintFeature (g, feature, random);
    }

    texture::light (image);
    texture::grain (image, random, 2.5f);
    return image;
}

juce::Image renderGuides (const PlateLayout& layout, const juce::Image& plate)
{
    auto guides = plate.createCopy();
    juce::Graphics g (guides);
    g.addTransform (layout.designToImage());
    g.setColour (juce::Colours::lime.withAlpha (0.8f));

    for (auto& feature : layout.features)
        g.drawRect (feature.area, 1.0f);

    return guides;
}
} // namespace artwork
