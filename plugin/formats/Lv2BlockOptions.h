#pragma once

#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cstdint>

namespace zqrformats
{
// The host's block lengths (bufsz:nominalBlockLength, bufsz:maxBlockLength) as instantiation
// gives them and as the options interface changes them later (Ardour does when its engine's
// buffer changes), and the block the client is prepared for. One per instance; get and set run
// in LV2's instantiation threading class, so never beside run().
class Lv2BlockOptions
{
public:
    Lv2BlockOptions (const LV2_URID_Map& map, const LV2_Options_Option* hostOptions);

    // The nominal block when the host names one below its maximum, else 0: longer host blocks
    // then run in pieces of it (see Lv2BlockSplitter).
    uint32_t nominalBelowMaximum() const noexcept;
    // The block the client is prepared for: the nominal one above, else the maximum (0 unknown).
    uint32_t clientBlock() const noexcept;

    // LV2_Options_Status bits, as the options interface returns them.
    uint32_t get (LV2_Options_Option* options) const noexcept;
    uint32_t set (const LV2_Options_Option* options) noexcept;

private:
    bool isBlockKey (LV2_URID key) const noexcept { return key == nominalKey || key == maximumKey; }

    LV2_URID atomInt, atomLong, nominalKey, maximumKey;
    int32_t nominal = 0, maximum = 0;   // 0: the host has not said
};
} // namespace zqrformats
