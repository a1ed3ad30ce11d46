#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace zqrformats
{
// What an LV2 bundle's TTL files say about one plug-in beyond what its processor says.
struct Lv2TurtleInfo
{
    juce::String uri, uiUri, name, comment, version;
    juce::String binaryFile;                       // the library's file name inside the bundle
    juce::String vendor, vendorWebsite;
    int audioInputs = 2, audioOutputs = 2;         // JUCE numbers its other ports after these
    int minorVersion = 0, microVersion = 0;
    std::function<juce::String (const juce::AudioProcessorParameter&)> parameterIri;   // relative to "uri:"
};

// The default a parameter's control port declares, as a host reads it back from the TTL.
float lv2PortDefault (const juce::AudioProcessorParameter&);

// Writes manifest.ttl, dsp.ttl and ui.ttl beside the library: the ports and parameters JUCE's
// client serves, described so that lv2_validate finds nothing and generic hosts can offer every
// parameter (plain-value scale points, units, a plug-in class, nothing required that a host may
// lack), and one input control port per parameter after JUCE's own ports (Lv2ParameterPorts.h).
// Runs once, in the build's TTL step.
juce::Result writeLv2Turtle (juce::AudioProcessor& processor, const Lv2TurtleInfo& info, const juce::File& bundle);
} // namespace zqrformats
