#pragma once

#include <juce_graphics/juce_graphics.h>

// For the user's guide: where each control of a Send and of the Sum acts on the signal, and
// what travels between them over the bridge.
juce::Image drawSignalFlow();
