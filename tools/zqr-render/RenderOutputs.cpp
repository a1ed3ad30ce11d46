/*
 * Turns a finished render into its summary and its files. mixDown sums buffers into one, clamping
 * channels. summariseRender measures each stem and the dry and wet mixes with measureTrack.
 * writeRenderOutputs stages every WAV, the gain-reduction plot and both reports through
 * OutputStaging, and commits only after all of them have been written.
 */
#include "tools/zqr-render/RenderOutputs.h"

#include "tools/zqr-render/GainReductionPlot.h"
#include "tools/zqr-render/OutputStaging.h"

namespace zqrrender
{
juce::AudioBuffer<float> mixDown (const std::vector<const juce::AudioBuffer<float>*>& tracks)
{
    // channels starts at 1, so an empty list gives a 1-channel, 0-sample buffer.
    int channels = 1, length = 0;
    for (auto* t : tracks)
    {
        channels = juce::jmax (channels, t->getNumChannels());
        length = juce::jmax (length, t->getNumSamples());
    }

    juce::AudioBuffer<float> mix (channels, length);
    mix.clear();

    for (auto* t : tracks)
        for (int ch = 0; ch < channels; ++ch)
            mix.addFrom (ch, 0, *t, juce::jmin (ch, t->getNumChannels() - 1), 0, t->getNumSamples());
    return mix;
}

namespace
{
std::vector<const juce::AudioBuffer<float>*> inputsOf (const std::vector<Stem>& stems)
{
    std::vector<const juce::AudioBuffer<float>*> v;
    for (auto& s : stems)
        v.push_back (&s.audio);
    return v;
}

std::vector<const juce::AudioBuffer<float>*> outputsOf (const RenderOutcome& o)
{
    std::vector<const juce::AudioBuffer<float>*> v;
    for (auto& b : o.outputs)
        v.push_back (&b);
    return v;
}
} // namespace

RenderSummary summariseRender (const std::vector<Stem>& stems, const RenderOutcome& outcome, int blockSize)
{
    RenderSummary s;
    // Rate and duration come from the first stem. outputs and latencies are indexed per stem, so
    // they must have one entry for each stem.
    const double sr = stems.front().sampleRate;
    s.sampleRate = sr;
    s.seconds = stems.front().audio.getNumSamples() / sr;
    s.blockSize = blockSize;
    s.bus = outcome.bus;
    s.cpuSeconds = outcome.cpuSeconds;
    s.wallSeconds = outcome.wallSeconds;
    s.sumSettings = outcome.sumSettings;
    s.sendSettings = outcome.sendSettings;
    s.sumSettingsShown = outcome.sumSettingsShown;
    s.sendSettingsShown = outcome.sendSettingsShown;
    s.sumPlugin = outcome.sumPlugin;
    s.sendPlugin = outcome.sendPlugin;

    for (size_t i = 0; i < stems.size(); ++i)
        s.tracks.push_back ({ stems[i].name, stems[i].audio.getNumChannels(), outcome.latencies[i],
                              measureTrack (stems[i].audio, outcome.outputs[i], sr) });

    const auto dryMix = mixDown (inputsOf (stems));
    const auto wetMix = mixDown (outputsOf (outcome));
    // The mix row compares the summed inputs with the summed aligned outputs. Its latency is 0
    // because the outputs are already compensated.
    s.mix = { "mix", dryMix.getNumChannels(), 0, measureTrack (dryMix, wetMix, sr) };
    return s;
}

bool writeRenderOutputs (const std::vector<Stem>& stems, const RenderOutcome& outcome, const RenderSummary& summary,
                         const juce::File& folder, juce::String& error)
{
    OutputStaging staging (folder);
    if (! staging.createFolder (error))
        return false;

    const double sr = stems.front().sampleRate;
    // The mix keeps the stems' format when they share one.
    int mixBits = stems.front().bitsPerSample;

    for (size_t i = 0; i < stems.size(); ++i)
    {
        // Example: 16-, 16- and 24-bit stems give a 24-bit mix, while three 16-bit stems keep 16.
        if (stems[i].bitsPerSample != mixBits)
            mixBits = 24;
        // Each stem is written at its own bit depth under its own name.
        if (! writeWav (staging.stage (stems[i].name + ".wav"), outcome.outputs[i], sr, stems[i].bitsPerSample, error))
            return false;
    }

    if (! writeWav (staging.stage ("mix.wav"), mixDown (outputsOf (outcome)), sr, mixBits, error))
        return false;

    std::vector<PlotTrack> plotTracks;
    for (auto& t : summary.tracks)
        plotTracks.push_back ({ t.name, t.levels.reduction });

    const auto inputLevel = windowLevels (mixDown (inputsOf (stems)), sr);
    // Each plot point spans hopLength(sr) samples, and the division converts that span to seconds.
    const auto image = drawGainReductionPlot (plotTracks, inputLevel, (double) hopLength (sr) / sr, plotTitle (summary));

    if (! writePng (image, staging.stage ("gain-reduction.png"), error))
        return false;

    auto writeText = [&] (const juce::String& name, const juce::String& text)
    {
        const auto f = staging.stage (name);
        // Written as plain text with "\n" line ends. The error names the final path in `folder`,
        // not the staged file.
        if (! f.replaceWithText (text, false, false, "\n"))
        {
            error = "cannot write " + folder.getChildFile (name).getFullPathName();
            return false;
        }
        return true;
    };

    if (! writeText ("report.txt", formatTextReport (summary)) || ! writeText ("report.json", formatJsonReport (summary)))
        return false;

    // Nothing appears in `folder` until this commit; any earlier return leaves the staged files
    // uncommitted.
    return staging.commit (error);
}
} // namespace zqrrender
