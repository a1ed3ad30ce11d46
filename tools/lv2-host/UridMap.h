#pragma once

// The URID map (and unmap) the LV2 hosts of the tests and of the session benchmark give
// plug-ins. The features point at this object, so it must not move while a plug-in holds them.

#include <lv2/urid/urid.h>

#include <string>
#include <vector>

namespace zqrtest
{
struct UridMap
{
    std::vector<std::string> uris { "" };
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
    {
        auto& u = static_cast<UridMap*> (h)->uris;
        for (size_t i = 1; i < u.size(); ++i)
            if (u[i] == uri)
                return (LV2_URID) i;
        u.emplace_back (uri);
        return (LV2_URID) (u.size() - 1);
    } };
    LV2_URID_Unmap unmap { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char*
    {
        auto& u = static_cast<UridMap*> (h)->uris;
        return id < u.size() ? u[id].c_str() : nullptr;
    } };

    UridMap() = default;
    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;
};
} // namespace zqrtest
