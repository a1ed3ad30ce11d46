#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Reading a plug-in state saved by the host. Both processors keep their parameter tree as
// XML in JUCE's binary wrapper; the blob comes from outside and may be damaged or hostile.
namespace zqrstate
{
// The XML of a saved state whose root tag is `rootTag`; nullptr for anything else, including
// text that JUCE's XML reader cannot safely parse.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes, const juce::Identifier& rootTag);

// Rebuilds a restored tree with exactly one PARAM per parameter, in layout order: the saved
// value when it is a finite number (clamped into the parameter's range and snapped to its
// steps), else the parameter's default. A damaged or hand-edited state (missing, repeated
// or unknown entries, "nan", "inf", numbers out of range) would otherwise reach the host
// and the audio thread as it is, and save back differently from what is in force.
// The root's own properties are kept as they are.
juce::ValueTree canonicalState (const juce::ValueTree& restored, juce::AudioProcessor& processor);
} // namespace zqrstate
