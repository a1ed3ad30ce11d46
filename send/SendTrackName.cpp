#include "send/SendTrackName.h"

#include "bridge/TrackNameText.h"
#include "bridge/TrackNames.h"

void SendTrackName::update (int slot, const juce::String& hostName, juce::Colour hostColour)
{
    // The same cleaned, bounded text the Sum reads back, so both editors show one name.
    const auto utf8 = hostName.toStdString();
    const auto clean = juce::String::fromUTF8 (
        audiobridge::sanitiseTrackName (utf8.data(), utf8.size(), audiobridge::kTrackNameBytes).c_str());
    const auto colour = hostColour.getAlpha() == 0 ? juce::Colour() : hostColour.withAlpha ((juce::uint8) 0xff);

    if (clean == name && colour == trackColour)
        return;
    name = clean;
    trackColour = colour;
    ++changes;

    if (slot >= 0)
        audiobridge::publishTrackName (slot, name.toStdString(), colour.getARGB());
}
