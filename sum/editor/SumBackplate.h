#pragma once

#include <juce_graphics/juce_graphics.h>

// The Sum's embedded backplate artwork, decoded once through the image cache; an invalid
// image when this build carries no artwork.
juce::Image loadSumBackplate();
