#pragma once

// The URID map (and unmap) the LV2 hosts of the tests and of the session benchmark give
// plug-ins. The features point at this object, so it must not move while a plug-in holds them.

#include <lv2/urid/urid.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace zqrtest
{
struct UridMap
{
    std::vector<std::string> uris { "" };
    // Looked up as DAWs look up theirs: an ordered index under a lock (a plug-in may map
    // from any thread), so that a plug-in mapping while it runs costs here what it costs there.
    std::map<std::string, LV2_URID, std::less<>> ids;
    std::mutex lock;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle h, const char* uri) -> LV2_URID
    {
        auto& self = *static_cast<UridMap*> (h);
        const std::lock_guard<std::mutex> guard (self.lock);
        if (const auto found = self.ids.find (uri); found != self.ids.end())
            return found->second;
        self.uris.emplace_back (uri);
        const auto id = (LV2_URID) (self.uris.size() - 1);
        self.ids.emplace (self.uris.back(), id);
        return id;
    } };
    LV2_URID_Unmap unmap { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) -> const char*
    {
        auto& self = *static_cast<UridMap*> (h);
        const std::lock_guard<std::mutex> guard (self.lock);
        return id < self.uris.size() ? self.uris[id].c_str() : nullptr;
    } };

    UridMap() = default;
    UridMap (const UridMap&) = delete;
    UridMap& operator= (const UridMap&) = delete;
};
} // namespace zqrtest
