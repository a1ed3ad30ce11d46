#include "sum/ZQRSumProcessor.h"

// Saved state: the parameter tree as XML (root "ZQRSum") in JUCE's binary wrapper. The Bus
// comes back as saved; a restored Sum does not look for a free Bus again.

void ZQRSumProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ZQRSumProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml != nullptr && xml->hasTagName (apvts.state.getType()))
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
}
