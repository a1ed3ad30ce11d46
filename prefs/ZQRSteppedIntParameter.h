#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A whole-number parameter that every format offers in steps. JUCE's integer parameter says it
// is continuous, so its LV2 and VST3 clients gave hosts a slider between the whole numbers.
class ZQRSteppedIntParameter : public juce::AudioParameterInt
{
public:
    using juce::AudioParameterInt::AudioParameterInt;
    bool isDiscrete() const override { return true; }
};
