#pragma once

#include "tools/zqr-render/AudioFileIO.h"
#include "tools/clap-host/EventLists.h"
#include "tools/clap-host/Transport.h"
#include "tools/zqr-render/RenderInstance.h"

#include <atomic>
#include <vector>

namespace zqrrender
{
// One track of the offline render: a plug-in instance, the audio fed into it (nullptr for
// a blank track such as the Sum's), the parameter events of its first block, and where its
// latency-compensated output goes (nullptr to discard).
struct RenderTrack
{
    RenderInstance* instance = nullptr;
    const juce::AudioBuffer<float>* input = nullptr;
    juce::AudioBuffer<float>* output = nullptr;
    const claphost::InputEvents* firstBlockEvents = nullptr;
    int latency = 0;
};

struct RenderTimes
{
    double cpuSeconds = 0, wallSeconds = 0;
};

// Runs every block of the session on its own audio thread, like a DAW in offline bounce:
// one playing transport per block shared by all tracks, tracks in a shuffled order per
// block, and each output shifted back by its reported latency so it lines up with its
// input. The calling (main) thread services plug-in callbacks and reports progress.
// Returns false with `error` when a plug-in fails to start or to process.
bool runRender (std::vector<RenderTrack>& tracks, int lengthInSamples, int blockSize, const claphost::TransportSettings& transport,
                const std::function<void (double)>& progress, RenderTimes& times, juce::String& error);
} // namespace zqrrender
