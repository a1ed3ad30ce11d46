#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace zqrrender
{
struct PlotTrack
{
    juce::String name;
    std::vector<float> reductionDb; // one value per hop
};

// One panel with the summed input level, then one panel per track with its gain
// reduction hanging down from the top, drawn over the summed input level so the pumping
// can be read against what drives it. All tracks share one reduction scale.
juce::Image drawGainReductionPlot (const std::vector<PlotTrack>& tracks, const std::vector<float>& summedInputLevelDb,
                                   double hopSeconds, const juce::String& title);

// The reduction scale every track panel shares: 12, 24, 48 or 60 dB, the smallest that holds
// the deepest reduction.
float reductionScaleDb (const std::vector<PlotTrack>& tracks);

// How many lines the title takes across the plot's width (at most three).
int titleLines (const juce::String& title);

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);
} // namespace zqrrender
