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

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);
} // namespace zqrrender
