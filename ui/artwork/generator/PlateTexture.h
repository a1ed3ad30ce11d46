#pragma once

#include <juce_graphics/juce_graphics.h>

// Per-pixel passes over an RGB plate image. Each takes its randomness from the generator it
// is given, so a fixed seed gives the same bytes on every run.
namespace artwork::texture
{
/** Horizontal brushing: long streaks along each row plus a slowly drifting row tone. */
void brush (juce::Image& image, juce::Random& random, float strength);

/** Soft light from the upper left and a darkening towards the corners. */
void light (juce::Image& image);

/** Fine film grain, also breaking up banding in the gradients. */
void grain (juce::Image& image, juce::Random& random, float levels);
} // namespace artwork::texture
