/*
 * Creates the Send's editor for the shipped plug-in processor.
 */
#include "send/editor/ZQRSendPluginProcessor.h"

#include "send/editor/ZQRSendEditor.h"

juce::AudioProcessorEditor* ZQRSendPluginProcessor::createEditor()
{
    return new ZQRSendAudioProcessorEditor (*this);
}
