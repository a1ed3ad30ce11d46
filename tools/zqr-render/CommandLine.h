#pragma once

#include "tools/zqr-render/ParameterRequests.h"

#include <optional>
#include <vector>

namespace zqrrender
{
// Process exit codes.
enum ExitCode
{
    exitOk = 0,
    exitFailure = 1,   // unreadable input, plug-in or render failure, unwritable output
    exitUsage = 2      // malformed command line, unknown parameter ID, value out of range
};

struct RenderOptions
{
    std::vector<ParameterRequest> sumParameters, sendParameters;
    std::optional<int> bus;
    int blockSize = 256;
    double tempo = 120.0;
    bool quiet = false;
    bool help = false;
    bool version = false;
    bool listParameters = false;
    bool demo = false;
    double demoSeconds = 20.0;
    juce::File demoStemsFolder; // set: only write the demo stems there
    juce::File pluginFolder;    // set: look only there for the bundles
    juce::File outputFolder;
    juce::StringArray stemPaths;
};

// Fills `options` from argv; returns false with a one-line `error` for a malformed command line.
bool parseCommandLine (const juce::StringArray& args, RenderOptions& options, juce::String& error);

juce::String helpText();
} // namespace zqrrender
