#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZQRSendProcessor;

// One timer tick's reading of what the processor publishes for its editor. Each value is a
// single word the audio thread writes once per block; a torn or one-block-old reading is
// harmless because the next tick corrects it.
struct SendEditorStatus
{
    bool decisionRead = false;
    float grLeftDb = 0.0f, grRightDb = 0.0f;
    int mode = 0;
    bool nullActive = false;
    juce::uint32 busMask = 0;
    int myIndex = 0;
    float maxEffectiveRatio = 4.0f;
    bool attacking = false, releasing = false;
    int latencySamples = 0;
    double sampleRate = 0.0;
};

SendEditorStatus readEditorStatus (ZQRSendProcessor&);

juce::AudioProcessorValueTreeState& editorParameterTree (ZQRSendProcessor&);
