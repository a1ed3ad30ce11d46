#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace zqrrender
{
// Level measurement shared by the report and the plot. Levels are in dBFS over all
// channels, floored at kFloorDb. Reduction is judged in windows of five hops (50 ms) that
// advance one hop (10 ms): the drop from the input's energy to the aligned output's.
constexpr float kFloorDb = -100.0f;
constexpr float kGateDb = -60.0f;        // windows with quieter input are not judged
constexpr float kMaxReductionDb = 100.0f; // a silenced output counts as this much
constexpr double kHopSeconds = 0.01;
constexpr int kHopsPerWindow = 5;

struct TrackLevels
{
    float peakInDb = kFloorDb, rmsInDb = kFloorDb, peakOutDb = kFloorDb, rmsOutDb = kFloorDb;
    float maxReductionDb = 0, averageReductionDb = 0;
    std::vector<float> reduction; // per hop; 0 for windows below the gate
};

int hopLength (double sampleRate);

// Energy (sum of squares over all channels) of each hop of `audio`.
std::vector<double> hopEnergies (const juce::AudioBuffer<float>& audio, double sampleRate);

TrackLevels measureTrack (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, double sampleRate);

// RMS level of each window of `audio`, in dBFS, one value per hop.
std::vector<float> windowLevels (const juce::AudioBuffer<float>& audio, double sampleRate);

float peakDb (const juce::AudioBuffer<float>& audio);
float rmsDb (const juce::AudioBuffer<float>& audio);
} // namespace zqrrender
