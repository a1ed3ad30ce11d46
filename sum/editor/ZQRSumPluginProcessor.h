#pragma once

#include "sum/ZQRSumProcessor.h"

// The Sum as the plug-in ships it: the engine with its editor. Hosts get this one; tests and
// tools that only need the audio path use ZQRSumProcessor and link no editor code.
class ZQRSumPluginProcessor final : public ZQRSumProcessor
{
public:
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
};
