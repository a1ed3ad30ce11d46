/*
 * Tracks the host's nominal and maximum LV2 block lengths. Both are read from the options at
 * construction, then returned by get or replaced by set through the options interface. A value
 * counts only if it is an atom:Int or atom:Long in 1 .. INT32_MAX; 0 means unknown. clientBlock
 * prefers a nominal length below the maximum.
 */
#include "plugin/formats/Lv2BlockOptions.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <limits>

namespace zqrformats
{
namespace
{
bool isEnd (const LV2_Options_Option* o) { return o->key == 0 && o->value == nullptr; }

// An option's value as a block length (atom:Int or atom:Long, 1 .. INT32_MAX), else 0.
int32_t blockValue (const LV2_Options_Option& o, LV2_URID atomInt, LV2_URID atomLong)
{
    int64_t v = 0;
    if (o.value != nullptr && o.type == atomInt && o.size == sizeof (int32_t))
        v = *static_cast<const int32_t*> (o.value);
    else if (o.value != nullptr && o.type == atomLong && o.size == sizeof (int64_t))
        v = *static_cast<const int64_t*> (o.value);
    // An atom:Long of 5000000000 or a value of -1 both give 0.
    return v > 0 && v <= std::numeric_limits<int32_t>::max() ? (int32_t) v : 0;
}

int32_t blockOption (const LV2_Options_Option* options, LV2_URID key, LV2_URID atomInt, LV2_URID atomLong)
{
    // The first entry with the key wins. Null options give 0.
    for (auto* o = options; o != nullptr && ! isEnd (o); ++o)
        if (o->key == key)
            return blockValue (*o, atomInt, atomLong);
    return 0;
}
} // namespace

Lv2BlockOptions::Lv2BlockOptions (const LV2_URID_Map& map, const LV2_Options_Option* hostOptions)
    : atomInt (map.map (map.handle, LV2_ATOM__Int)),
      atomLong (map.map (map.handle, LV2_ATOM__Long)),
      nominalKey (map.map (map.handle, LV2_BUF_SIZE__nominalBlockLength)),
      maximumKey (map.map (map.handle, LV2_BUF_SIZE__maxBlockLength))
{
    nominal = blockOption (hostOptions, nominalKey, atomInt, atomLong);
    maximum = blockOption (hostOptions, maximumKey, atomInt, atomLong);
}

uint32_t Lv2BlockOptions::nominalBelowMaximum() const noexcept
{
    // A nominal of 256 with a maximum of 8192 gives 256. A nominal equal to the maximum gives 0.
    return nominal > 0 && maximum > 0 && nominal < maximum ? (uint32_t) nominal : 0u;
}

uint32_t Lv2BlockOptions::clientBlock() const noexcept
{
    const auto n = nominalBelowMaximum();
    return n > 0 ? n : (uint32_t) maximum;
}

uint32_t Lv2BlockOptions::get (LV2_Options_Option* options) const noexcept
{
    uint32_t status = LV2_OPTIONS_SUCCESS;
    // get stops at the first key of 0. Unknown keys, other contexts and lengths not yet known are
    // flagged as bad keys. Answers point at the members and are always typed atom:Int.
    for (auto* o = options; o != nullptr && o->key != 0; ++o)
    {
        const auto* value = o->key == nominalKey ? &nominal : o->key == maximumKey ? &maximum : nullptr;
        if (o->context != LV2_OPTIONS_INSTANCE || value == nullptr || *value <= 0)
        {
            status |= LV2_OPTIONS_ERR_BAD_KEY;
            continue;
        }
        o->size = sizeof (int32_t);
        o->type = atomInt;
        o->value = value;
    }
    return status;
}

uint32_t Lv2BlockOptions::set (const LV2_Options_Option* options) noexcept
{
    uint32_t status = LV2_OPTIONS_SUCCESS;
    for (auto* o = options; o != nullptr && ! isEnd (o); ++o)
    {
        // A bad entry is flagged and skipped, and the rest still apply. A good maximum next to an
        // unknown key sets the maximum and returns ERR_BAD_KEY.
        if (o->context != LV2_OPTIONS_INSTANCE || ! isBlockKey (o->key))
        {
            status |= LV2_OPTIONS_ERR_BAD_KEY;
            continue;
        }
        const auto block = blockValue (*o, atomInt, atomLong);
        // An invalid value leaves the stored length as it was.
        if (block == 0)
            status |= LV2_OPTIONS_ERR_BAD_VALUE;
        else
            (o->key == nominalKey ? nominal : maximum) = block;
    }
    return status;
}
} // namespace zqrformats
