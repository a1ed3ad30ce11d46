#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// Texts of the Sum editor's two-line header readout. Each event replaces the whole readout
// (title, value); nothing times it out.
namespace sumreadout
{
struct Readout
{
    juce::String title, value;
    bool operator== (const Readout& o) const { return title == o.title && value == o.value; }
};

inline const char* const kRestingTitle = "ZQR SUM";

// The current value text of a parameter; empty when there is no such parameter.
juce::String valueText (const juce::AudioProcessorValueTreeState&, const juce::String& paramId);

// "ZQR SUM" over: law  ·  ratio @ threshold (e.g. "Standard  ·  4.0:1 @ -18.0 dB").
Readout resting (const juce::AudioProcessorValueTreeState&);

// Hovering a component whose ID names a parameter: its name (20 characters at most) upper-cased
// and its value text. Nothing for other components.
std::optional<Readout> hover (const juce::AudioProcessorValueTreeState&, const juce::String& componentId);

// A knob's value changed: its component ID upper-cased and the slider's text for its value.
// Nothing for the Lag knob, whose changes leave the readout alone.
std::optional<Readout> knobChange (juce::Slider&);

Readout busChange (int bus);
Readout toggle (const juce::String& title, bool on);
Readout nullTest (bool on);
Readout selector (const juce::String& title, const juce::String& item);
} // namespace sumreadout
