#include "sum/ZQRSumProcessor.h"

#include "prefs/ZQRSavedState.h"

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
    if (const auto xml = zqrstate::readStateXml (data, sizeInBytes, apvts.state.getType()))
        apvts.replaceState (zqrstate::canonicalState (juce::ValueTree::fromXml (*xml), *this));
}
