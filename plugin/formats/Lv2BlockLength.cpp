/*
 * Copies the host's LV2 feature list for the client. When the list carries options and a nominal
 * block is given, it rebuilds the options array so that the maximum block length entry holds the
 * nominal value instead. The copied options feature is pointed at the rebuilt array. features()
 * returns pointers into this object's own vectors.
 */
#include "plugin/formats/Lv2BlockLength.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cstring>

namespace zqrformats
{
Lv2BlockLength::Lv2BlockLength (const LV2_Feature* const* hostFeatures, const LV2_URID_Map& map, uint32_t nominal)
{
    const LV2_Options_Option* hostOptions = nullptr;
    for (auto* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
    {
        featureList.push_back (*f);
        if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0)
            hostOptions = static_cast<const LV2_Options_Option*> ((*f)->data);
    }
    // The copied list keeps the null terminator that LV2 feature lists end with.
    featureList.push_back (nullptr);
    if (hostOptions == nullptr || nominal == 0)
        return;

    nominalValue = (int32_t) nominal;
    const auto atomInt = map.map (map.handle, LV2_ATOM__Int);
    const auto maxKey = map.map (map.handle, LV2_BUF_SIZE__maxBlockLength);
    // Copying stops at the entry whose key is 0 and whose value is null; that entry is added again
    // below.
    for (auto* o = hostOptions; o->key != 0 || o->value != nullptr; ++o)
    {
        options.push_back (*o);
        if (o->key == maxKey)
            options.back() = { o->context, o->subject, maxKey, sizeof (int32_t), atomInt, &nominalValue };
    }
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    optionsFeature = { LV2_OPTIONS__options, options.data() };
    for (auto& f : featureList)
        if (f != nullptr && std::strcmp (f->URI, LV2_OPTIONS__options) == 0)
            f = &optionsFeature;
}
} // namespace zqrformats
