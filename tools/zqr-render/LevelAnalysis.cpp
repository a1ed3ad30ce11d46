/*
 * Measures a track's levels: peak and RMS over whole buffers, plus per-hop energies that are
 * summed into overlapping five-hop windows. hopEnergies does the one pass over the samples.
 * windowEnergy sums a window from those hops, and windowSamples gives the matching sample count,
 * so each RMS divides by the samples the window really covers. measureTrack gates each window on
 * its input level and turns the input-to-output energy ratio into a reduction per hop.
 */
#include "tools/zqr-render/LevelAnalysis.h"

#include <cmath>

namespace zqrrender
{
namespace
{
// Zero, negative and NaN amplitudes all fail the `> 0` test and give kFloorDb; quieter results
// clamp to it, e.g. 1e-6 gives -120 dB, reported as -100.
float toDb (double linearAmplitude)
{
    if (! (linearAmplitude > 0.0))
        return kFloorDb;
    return juce::jmax (kFloorDb, (float) (20.0 * std::log10 (linearAmplitude)));
}

// Sums up to kHopsPerWindow hops from `first`, cut short at the end, so the last hop's window
// holds only that hop.
double windowEnergy (const std::vector<double>& hops, size_t first)
{
    double e = 0;
    for (size_t k = first; k < juce::jmin (hops.size(), first + (size_t) kHopsPerWindow); ++k)
        e += hops[k];
    return e;
}

// Counts the samples over all channels that the window covers, clipped to the buffer's real length
// because the last hop may be partial: 1000 samples at hop 480, first = 2, gives start 960, end
// min(1000, 1440) = 1000, so 40 samples, or 80 for stereo. The floor of 1 keeps the RMS division
// defined.
int windowSamples (size_t first, size_t numHops, int hop, int totalSamples, int channels)
{
    const auto start = (juce::int64) first * hop;
    const auto end = juce::jmin ((juce::int64) totalSamples, (juce::int64) juce::jmin (numHops, first + (size_t) kHopsPerWindow) * hop);
    return (int) juce::jmax ((juce::int64) 1, (end - start) * channels);
}
} // namespace

// Rounds 10 ms to samples (44100 Hz gives 441, 48000 Hz gives 480), never below 1.
int hopLength (double sampleRate)
{
    return juce::jmax (1, (int) std::lround (sampleRate * kHopSeconds));
}

std::vector<double> hopEnergies (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const int hop = hopLength (sampleRate);
    const int n = audio.getNumSamples();
    // Ceiling division gives a trailing partial hop its own slot; an empty buffer gives no hops.
    std::vector<double> energies ((size_t) ((n + hop - 1) / hop), 0.0);

    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* d = audio.getReadPointer (ch);
        // Every channel adds into the same hop slot, so a hop's energy covers all channels.
        for (int i = 0; i < n; ++i)
            energies[(size_t) (i / hop)] += (double) d[i] * (double) d[i];
    }
    return energies;
}

float peakDb (const juce::AudioBuffer<float>& audio)
{
    float peak = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        peak = juce::jmax (peak, audio.getMagnitude (ch, 0, audio.getNumSamples()));
    return toDb (peak);
}

float rmsDb (const juce::AudioBuffer<float>& audio)
{
    double sum = 0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
    {
        const float* d = audio.getReadPointer (ch);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            sum += (double) d[i] * (double) d[i];
    }
    // No channels or no samples gives the floor instead of 0/0.
    const double count = (double) audio.getNumChannels() * audio.getNumSamples();
    return count > 0 ? toDb (std::sqrt (sum / count)) : kFloorDb;
}

// One level per hop, each the RMS of the window that starts at that hop.
std::vector<float> windowLevels (const juce::AudioBuffer<float>& audio, double sampleRate)
{
    const auto hops = hopEnergies (audio, sampleRate);
    const int hop = hopLength (sampleRate);
    std::vector<float> levels (hops.size(), kFloorDb);

    for (size_t k = 0; k < hops.size(); ++k)
    {
        const auto count = windowSamples (k, hops.size(), hop, audio.getNumSamples(), audio.getNumChannels());
        levels[k] = toDb (std::sqrt (windowEnergy (hops, k) / count));
    }
    return levels;
}

TrackLevels measureTrack (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, double sampleRate)
{
    TrackLevels t;
    t.peakInDb = peakDb (input);
    t.rmsInDb = rmsDb (input);
    t.peakOutDb = peakDb (output);
    t.rmsOutDb = rmsDb (output);

    // A shorter output yields fewer hops; the window there counts as silent output.
    const auto in = hopEnergies (input, sampleRate);
    const auto out = hopEnergies (output, sampleRate);
    const int hop = hopLength (sampleRate);
    t.reduction.assign (in.size(), 0.0f);

    double sum = 0;
    int judged = 0;

    for (size_t k = 0; k < in.size(); ++k)
    {
        const double eIn = windowEnergy (in, k);
        const auto count = windowSamples (k, in.size(), hop, input.getNumSamples(), input.getNumChannels());

        // Windows under the gate keep a reduction of 0 and stay out of the average.
        if (toDb (std::sqrt (eIn / count)) < kGateDb)
            continue;

        const double eOut = k < out.size() ? windowEnergy (out, k) : 0.0;
        // With both sums over the same samples, 10·log10 of the energy ratio is the RMS drop in
        // dB: a ratio of 4 gives 6.02 dB. A louder output gives a negative value. A silent output
        // counts as kMaxReductionDb, and results clamp to ±100.
        const float r = eOut > 0.0 ? juce::jlimit (-kMaxReductionDb, kMaxReductionDb, (float) (10.0 * std::log10 (eIn / eOut)))
                                   : kMaxReductionDb;
        t.reduction[k] = r;
        // maxReductionDb starts at 0, so it stays 0 when the output is never quieter.
        t.maxReductionDb = juce::jmax (t.maxReductionDb, r);
        sum += r;
        ++judged;
    }

    // Averages the judged windows only, and gives 0 when none passed the gate.
    t.averageReductionDb = judged > 0 ? (float) (sum / judged) : 0.0f;
    return t;
}
} // namespace zqrrender
