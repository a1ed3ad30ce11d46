/*
 * Hands out URIDs from one process-wide table: a new URI is appended and gets its one-based
 * position, a repeated URI gets its earlier number, and a mutex serialises each lookup.
 */
#include "plugin/formats/Lv2FallbackUridMap.h"

#include <mutex>
#include <string>
#include <vector>

namespace zqrformats
{
namespace
{
struct Table
{
    std::mutex lock;
    std::vector<std::string> uris;   // URID n is uris[n - 1]
};

LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    auto& table = *static_cast<Table*> (handle);
    const std::lock_guard<std::mutex> hold (table.lock);
    for (size_t i = 0; i < table.uris.size(); ++i)
        if (table.uris[i] == uri)
            return (LV2_URID) (i + 1);
    table.uris.emplace_back (uri);
    // The new URI sits at index size() - 1, so its URID is size(), never zero.
    return (LV2_URID) table.uris.size();
}
} // namespace

const LV2_URID_Map& fallbackUridMap()
{
    static Table table;
    static const LV2_URID_Map map { &table, mapUri };
    return map;
}
} // namespace zqrformats
