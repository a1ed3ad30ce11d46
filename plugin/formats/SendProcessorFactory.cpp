// The processor the LV2 and VST3 clients of "ZQR Send" wrap.

#include "plugin/KeepResourceTable.h"
#include "send/editor/ZQRSendPluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZQRSendPluginProcessor();
}
