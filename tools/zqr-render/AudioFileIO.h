#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace zqrrender
{
// One input track: its audio (1 or 2 channels) and the sample format to write it back in.
struct Stem
{
    juce::String name;            // output base name, unique within a session
    juce::AudioBuffer<float> audio;
    double sampleRate = 48000.0;
    int bitsPerSample = 24;       // for the processed file: the input's WAV depth, else 24
};

constexpr int kMaxStems = 14;

// Reads every file; all must be WAV/AIFF, mono or stereo, of one sample rate, with audio in
// them. Shorter stems are padded with silence to the longest. Names are made unique.
bool loadStems (const juce::StringArray& paths, std::vector<Stem>& stems, juce::String& error);

// Writes `audio` as a WAV file (bits 16, 24 or 32 = float). The file must not exist yet.
bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample,
               juce::String& error);

// Gives each name a unique spelling by appending -2, -3, ... to repeats; `reserved` names
// (like "mix") count as taken.
void makeNamesUnique (std::vector<juce::String>& names, const juce::StringArray& reserved);
} // namespace zqrrender
