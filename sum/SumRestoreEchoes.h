#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// The value a restored state gave each parameter, kept until the parameter takes another one.
// Hosts write every parameter back after restoring a session (VST3 hosts through their edit
// controller, in any order); such a write only repeats the restore, so the editor keeps its
// resting readout instead of naming the last knob the host happened to write. Message thread.
class SumRestoreEchoes
{
public:
    // Before `state` replaces the parameter state of `tree`: the value it gives each parameter
    // (the editor's knobs already follow it while it is applied).
    void remember (const juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& state);

    // True when the parameter `id` changed to the value the last restore gave it. A change to any
    // other value (or a change the user made) ends the parameter's echoes.
    bool isEcho (const juce::String& id, double plainValue, bool byUser);

private:
    struct Restored
    {
        float value, tolerance;
    };
    std::map<juce::String, Restored> restored;
};
