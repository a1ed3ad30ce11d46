/*
 * Takes one snapshot of the processor's editor-facing state. Each atomic is loaded with relaxed
 * ordering, and the latency and sample rate come from the processor's own getters.
 */
#include "send/SendEditorStatus.h"

#include "send/ZQRSendProcessor.h"

SendEditorStatus readEditorStatus (ZQRSendProcessor& p)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    SendEditorStatus s;
    s.decisionRead = p.decisionRead.load (relaxed);
    s.grLeftDb = p.appliedGrLeftDb.load (relaxed);
    s.grRightDb = p.appliedGrRightDb.load (relaxed);
    s.mode = p.distributionMode.load (relaxed);
    s.nullActive = p.nullActive.load (relaxed);
    s.busMask = p.busMask.load (relaxed);
    s.myIndex = p.myIndex.load (relaxed);
    s.maxEffectiveRatio = p.maxEffectiveRatio.load (relaxed);
    s.attacking = p.attackingLatch.load (relaxed);
    s.releasing = p.releasingLatch.load (relaxed);
    s.latencySamples = p.getLatencySamples();
    s.sampleRate = p.getSampleRate();
    return s;
}

// Gives code that sees only the forward declaration of ZQRSendProcessor access to its parameter
// tree.
juce::AudioProcessorValueTreeState& editorParameterTree (ZQRSendProcessor& p)
{
    return p.getParameterTree();
}
