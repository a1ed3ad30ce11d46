#pragma once

#include <juce_graphics/juce_graphics.h>

// The host's name and colour of the Send's track, as the Send's editor shows them and as it
// publishes them beside its bridge slot for the Sum's editor. Message thread only: the audio
// thread never needs a name.
class SendTrackName
{
public:
    // Takes what the host said (an empty name or a transparent colour mean "not given") and
    // publishes it for `slot`; a slot below 0 (no bridge) keeps it local.
    void update (int slot, const juce::String& hostName, juce::Colour hostColour);

    const juce::String& text() const noexcept { return name; }
    juce::Colour colour() const noexcept { return trackColour; }
    bool hasColour() const noexcept { return ! trackColour.isTransparent(); }

    // Grows by one with every change, so an editor knows when to repaint.
    int revision() const noexcept { return changes; }

private:
    juce::String name;
    juce::Colour trackColour;
    int changes = 0;
};
