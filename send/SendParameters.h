#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Parameter IDs of the Send, shared by the processor, its state and its editor.
namespace sendparams
{
inline constexpr const char* kInputTrim = "inputtrim";
inline constexpr const char* kDetHpf = "dethpf";
inline constexpr const char* kDetLpf = "detlpf";
inline constexpr const char* kStereoLink = "stereolink";
inline constexpr const char* kDryWet = "drywet";
inline constexpr const char* kSendToSum = "sendtosum";
inline constexpr const char* kBus = "bus";
inline constexpr const char* kBypass = "bypass";
inline constexpr const char* kAdvanced = "advanced";

// Value texts shown by hosts and the editor.
juce::String trimText (float db);
juce::String hpfText (float hz);
juce::String lpfText (float hz);
juce::String percentText (float percent);

// Rounds to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven (double v) noexcept;
} // namespace sendparams

juce::AudioProcessorValueTreeState::ParameterLayout makeSendLayout();
