// The processor the LV2 and VST3 clients of "ZQR Sum" wrap.

#include "plugin/KeepResourceTable.h"
#include "sum/ZQRSumProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ZQRSumProcessor();
}
