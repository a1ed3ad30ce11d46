#pragma once

#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

namespace zqrformats
{
// JUCE's client prepares the processor for the host's maximum block, and both plug-ins' latency
// is four prepared blocks. Hosts announce generous maximums (Ardour: 8192 at any engine block,
// which made the latency 32768 samples), so when the host also names a smaller nominal block,
// the client is told that one instead; longer blocks are then run in pieces (Lv2BlockSplitter).
// A later change of either comes through the options interface (Lv2BlockOptions).
// Made on the host's main thread for one instantiate call.
class Lv2BlockLength
{
public:
    // nominal: the block to name as the maximum (Lv2BlockOptions::nominalBelowMaximum), 0 for none.
    Lv2BlockLength (const LV2_Feature* const* hostFeatures, const LV2_URID_Map& map, uint32_t nominal);

    // The features to hand the client: the host's own, or a copy whose maximum block is the nominal one.
    const LV2_Feature* const* features() const noexcept { return featureList.data(); }

private:
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature {};
    std::vector<const LV2_Feature*> featureList;
    int32_t nominalValue = 0;
};
} // namespace zqrformats
