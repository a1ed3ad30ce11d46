#include "sum/ZQRSumProcessor.h"

#include "prefs/ZQRSavedState.h"

// Saved state: the parameter tree as XML (root "ZQRSum") in JUCE's binary wrapper. The Bus
// comes back as saved; a restored Sum does not look for a free Bus again. What the restore set is
// remembered so the editor can tell the host's repeated writes from knob moves.

void ZQRSumProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void ZQRSumProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (const auto xml = zqrstate::readStateXml (data, sizeInBytes, apvts.state.getType()))
    {
        const auto state = zqrstate::canonicalState (juce::ValueTree::fromXml (*xml), *this);
        restoreEchoes.remember (apvts, state);
        apvts.replaceState (state);
    }
}
