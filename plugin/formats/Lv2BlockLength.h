#pragma once

#include <lv2/core/lv2.h>
#include <lv2/buf-size/buf-size.h>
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
// A host that bounds no block length (generic tools: lv2apply, lv2bench, lv2file) gets a fixed
// prepared block instead of a refusal. Made on the host's main thread for one instantiate call.
class Lv2BlockLength
{
public:
    Lv2BlockLength (const LV2_Feature* const* hostFeatures, const LV2_URID_Map& map);

    // Prepared for hosts that bound no block; their longer blocks run in pieces.
    static constexpr uint32_t kUnboundedHostBlock = 512;

    // The features to hand the client: the host's own, or a copy whose maximum block is the
    // prepared one (with a bounded block length when the host had none).
    const LV2_Feature* const* features() const noexcept { return featureList.data(); }

    // The block the client prepares for when it is smaller than the host's maximum, else 0.
    uint32_t preparedBlock() const noexcept { return nominal; }

private:
    std::vector<LV2_Options_Option> options;
    LV2_Feature optionsFeature {};
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    std::vector<const LV2_Feature*> featureList;
    int32_t nominalValue = 0;
    uint32_t nominal = 0;
};
} // namespace zqrformats
