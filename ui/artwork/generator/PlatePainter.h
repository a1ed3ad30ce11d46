#pragma once

#include "ui/artwork/generator/PlateLayout.h"

// Vector drawing of the plate's hardware. Every function draws in design units; the caller
// has already scaled the context to the image.
namespace artwork::painter
{
/** The bare face: overall gradient, slightly different tones per plate section, side rails. */
void paintFace (juce::Graphics& g, const PlateLayout& layout);

/** Joints between plate sections, rail edges and the outer edge bevel. */
void paintJoints (juce::Graphics& g, const PlateLayout& layout);

void paintFeature (juce::Graphics& g, const PlateFeature& feature, juce::Random& random);
} // namespace artwork::painter
