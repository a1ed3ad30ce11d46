#pragma once

#include "tools/zqr-render/AudioFileIO.h"
#include "tools/zqr-render/RenderJob.h"
#include "tools/zqr-render/RenderReport.h"

namespace zqrrender
{
// Measures every track and the mix against their inputs.
RenderSummary summariseRender (const std::vector<Stem>& stems, const RenderOutcome& outcome, int blockSize);

// Writes the processed stems, mix.wav, gain-reduction.png, report.txt and report.json into
// `folder`, all or nothing.
bool writeRenderOutputs (const std::vector<Stem>& stems, const RenderOutcome& outcome, const RenderSummary& summary,
                         const juce::File& folder, juce::String& error);

// The sum of all tracks, stereo when any track is stereo.
juce::AudioBuffer<float> mixDown (const std::vector<const juce::AudioBuffer<float>*>& tracks);
} // namespace zqrrender
