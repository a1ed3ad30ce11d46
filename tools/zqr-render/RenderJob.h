#pragma once

#include "tools/zqr-render/AudioFileIO.h"
#include "tools/zqr-render/CommandLine.h"

#include <optional>
#include <vector>

namespace zqrrender
{
struct RenderRequest
{
    std::vector<ParameterRequest> sumParameters, sendParameters; // later ones win
    std::optional<int> bus;
    int blockSize = 256;
    double tempo = 120.0;
    juce::File pluginFolder;
    bool showProgress = false;
};

struct RenderOutcome
{
    std::vector<juce::AudioBuffer<float>> outputs; // per stem: its channels and length, aligned with the input
    std::vector<int> latencies;
    int bus = 0;
    double cpuSeconds = 0, wallSeconds = 0;
    juce::StringArray sumSettings, sendSettings;   // as applied, "id=value" / "N:id=value"
    juce::StringArray sumSettingsShown, sendSettingsShown; // the same in the plug-ins' own words
    juce::String sumPlugin, sendPlugin;            // bundle paths
};

// Loads both plug-ins, creates one Sum and one Send per stem, applies and checks the
// parameters against the plug-ins' own lists, and renders the session offline.
// Returns an ExitCode; `error` is one line.
int renderSession (const std::vector<Stem>& stems, const RenderRequest& request, RenderOutcome& outcome, juce::String& error);

// The parameter lists of both plug-ins, for --list-params.
int listParameters (const juce::File& pluginFolder, juce::String& text, juce::String& error);
} // namespace zqrrender
