/*
 * Gives each Sum parameter one shared ID string, so the processor's pointer lookups and its value
 * tree reach a parameter by the same name. kAllIds collects the IDs, the text functions turn a
 * plain value into its display string, and makeSumLayout returns the layout the processor's value
 * tree is constructed with.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The Sum's 20 host-automatable parameters, in the order the host sees them.
namespace sumparams
{
constexpr const char* kThreshold = "threshold";
constexpr const char* kRatio = "ratio";
constexpr const char* kKnee = "knee";
constexpr const char* kAttack = "attack";
constexpr const char* kRelease = "release";
constexpr const char* kAutoRelease = "autorelease";
constexpr const char* kCollapse = "collapse";
constexpr const char* kMakeup = "makeup";
constexpr const char* kDetector = "detector";
constexpr const char* kDist = "dist";
constexpr const char* kReleaseSync = "releasesync";
constexpr const char* kMix = "mix";
constexpr const char* kBus = "bus";
constexpr const char* kBypass = "bypass";
constexpr const char* kNull = "null";
// Its percentage becomes the block's cohesion fraction.
constexpr const char* kUnison = "unison";
constexpr const char* kStereoLink = "stereolink";
constexpr const char* kGlobalDetHpf = "globaldethpf";
constexpr const char* kGlobalDetLpf = "globaldetlpf";
constexpr const char* kLag = "lag";

// kAllIds is sized by this, so it must match the count of IDs above.
constexpr int kNumParameters = 20;
extern const char* const kAllIds[kNumParameters];

// Value-to-text functions shown by the host and the editor for a plain value.
juce::String decibelsText (float value);
juce::String ratioText (float value);
juce::String attackTimeText (float value);
juce::String releaseTimeText (float value);
juce::String percentOneDecimalText (float value);
juce::String percentWholeText (float value);
juce::String highPassText (float value);
juce::String lowPassText (float value);
} // namespace sumparams

juce::AudioProcessorValueTreeState::ParameterLayout makeSumLayout();
