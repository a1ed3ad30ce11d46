/*
 * Builds the Sum's editor for the host; the caller owns the returned editor.
 */
#include "sum/editor/ZQRSumPluginProcessor.h"

#include "sum/editor/ZQRSumEditor.h"

juce::AudioProcessorEditor* ZQRSumPluginProcessor::createEditor()
{
    return new ZQRSumAudioProcessorEditor (*this);
}
