#include "plugin/formats/Lv2BlockLength.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>

#include <cstring>

namespace zqrformats
{
namespace
{
// An integer option's value, or -1 when it is missing or not an integer.
int64_t integerOption (const LV2_Options_Option* options, LV2_URID key, LV2_URID atomInt, LV2_URID atomLong)
{
    for (auto* o = options; o != nullptr && (o->key != 0 || o->value != nullptr); ++o)
    {
        if (o->key != key || o->value == nullptr)
            continue;
        if (o->type == atomInt && o->size == sizeof (int32_t))
            return *static_cast<const int32_t*> (o->value);
        if (o->type == atomLong && o->size == sizeof (int64_t))
            return *static_cast<const int64_t*> (o->value);
        return -1;
    }
    return -1;
}
} // namespace

Lv2BlockLength::Lv2BlockLength (const LV2_Feature* const* hostFeatures, const LV2_URID_Map& map)
{
    const LV2_Options_Option* hostOptions = nullptr;
    bool bounded = false;
    for (auto* f = hostFeatures; f != nullptr && *f != nullptr; ++f)
    {
        featureList.push_back (*f);
        if (std::strcmp ((*f)->URI, LV2_OPTIONS__options) == 0)
            hostOptions = static_cast<const LV2_Options_Option*> ((*f)->data);
        bounded = bounded || std::strcmp ((*f)->URI, LV2_BUF_SIZE__boundedBlockLength) == 0;
    }

    const auto m = [&map] (const char* uri) { return map.map (map.handle, uri); };
    const auto atomInt = m (LV2_ATOM__Int), atomLong = m (LV2_ATOM__Long);
    const auto maxKey = m (LV2_BUF_SIZE__maxBlockLength);
    const auto maximum = integerOption (hostOptions, maxKey, atomInt, atomLong);
    const auto nominalBlock = integerOption (hostOptions, m (LV2_BUF_SIZE__nominalBlockLength), atomInt, atomLong);

    // A host that bounds no block (or names no maximum) gets the fallback block prepared, and
    // its blocks run in pieces of it; the client itself insists on both.
    const bool unbounded = ! bounded || maximum <= 0;
    if (unbounded)
        nominal = kUnboundedHostBlock;
    else if (nominalBlock > 0 && nominalBlock < maximum)
        nominal = (uint32_t) nominalBlock;
    if (nominal == 0)
    {
        featureList.push_back (nullptr);
        return;
    }

    nominalValue = (int32_t) nominal;
    bool replaced = false;
    for (auto* o = hostOptions; o != nullptr && (o->key != 0 || o->value != nullptr); ++o)
    {
        options.push_back (*o);
        if (o->key == maxKey)
        {
            options.back() = { o->context, o->subject, maxKey, sizeof (int32_t), atomInt, &nominalValue };
            replaced = true;
        }
    }
    if (! replaced)
        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, maxKey, sizeof (int32_t), atomInt, &nominalValue });
    options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    optionsFeature = { LV2_OPTIONS__options, options.data() };

    bool hasOptions = false;
    for (auto& f : featureList)
        if (std::strcmp (f->URI, LV2_OPTIONS__options) == 0)
        {
            f = &optionsFeature;
            hasOptions = true;
        }
    if (! hasOptions)
        featureList.push_back (&optionsFeature);
    if (! bounded)
        featureList.push_back (&boundedFeature);
    featureList.push_back (nullptr);
}
} // namespace zqrformats
