#pragma once

#include <juce_graphics/juce_graphics.h>

// One host block's journey: from a Send's processBlock through the bridge to the Sum's
// decision and back to the Send's output, with the file and the thread of each step.
juce::Image drawBlockJourney();
