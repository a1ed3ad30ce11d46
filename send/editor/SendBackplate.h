#pragma once

#include <juce_graphics/juce_graphics.h>

// The Send's embedded backplate artwork, decoded once through the image cache; an invalid
// image when this build carries no artwork.
juce::Image loadSendBackplate();
