// The processor the LV2 and VST3 clients of "ZQR Sum" wrap.

#include "plugin/KeepResourceTable.h"
#include "sum/editor/ZQRSumPluginProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZQRSumPluginProcessor();
}
