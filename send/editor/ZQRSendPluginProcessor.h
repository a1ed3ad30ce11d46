#pragma once

#include "send/ZQRSendProcessor.h"

// The Send as the plug-in ships it: the engine with its editor. Hosts get this one; tests and
// tools that only need the audio path use ZQRSendProcessor and link no editor code.
class ZQRSendPluginProcessor final : public ZQRSendProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
};
