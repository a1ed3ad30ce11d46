#pragma once

#include "ui/artwork/generator/PlateLayout.h"

namespace artwork
{
/** Paints a finished plate: an opaque RGB image of the layout's image size. */
juce::Image renderPlate (const PlateLayout& layout);

/** The plate with every feature's area outlined, for checking the art against the editor. */
juce::Image renderGuides (const PlateLayout& layout, const juce::Image& plate);
} // namespace artwork
