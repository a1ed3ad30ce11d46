#pragma once

#include "tools/zqr-render/LevelAnalysis.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace zqrrender
{
struct TrackReport
{
    juce::String name;
    int channels = 0;
    int latencySamples = 0; // reported by the track's plug-in and compensated
    TrackLevels levels;
};

struct RenderSummary
{
    std::vector<TrackReport> tracks;
    TrackReport mix;          // the dry sum against the processed sum
    double sampleRate = 0;
    double seconds = 0;       // length of the session
    int blockSize = 0;
    int bus = 0;
    double cpuSeconds = 0;    // CPU time of the render thread (all plug-in processing)
    double wallSeconds = 0;   // elapsed time of the same
    juce::StringArray sumSettings, sendSettings;           // "id=value", for scripts
    juce::StringArray sumSettingsShown, sendSettingsShown; // as the editors show them
    juce::String sumPlugin, sendPlugin;

    // CPU time of the render over the audio's duration: below 1 renders faster than real
    // time. CPU time rather than elapsed time, so a busy machine does not distort it.
    double realTimeFactor() const { return seconds > 0 ? cpuSeconds / seconds : 0.0; }
};

// A setting in the editors' words: the plug-in's own parameter name and value text
// ("Cohesion 100 %"); a setting for one stem's Send says which ("... on stem 2").
juce::String settingAsShown (const juce::String& name, const juce::String& valueText, int stem = 0);

// Settings of one plug-in for a report line or a plot title; "defaults" when there are none.
juce::String settingsLine (const juce::StringArray& shown);

// The plot's title: the Sum's settings and, when any were given, the Sends'.
juce::String plotTitle (const RenderSummary& summary);

juce::String formatTextReport (const RenderSummary& summary);
juce::String formatJsonReport (const RenderSummary& summary);
} // namespace zqrrender
