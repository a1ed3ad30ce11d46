#include "bridge/HostPositions.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace audiobridge
{
namespace
{
bool containsNoCase (std::string_view text, std::string_view word) noexcept
{
    if (word.size() > text.size())
        return false;
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
    {
        size_t k = 0;
        while (k < word.size() && std::tolower ((unsigned char) text[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

std::string processMaps()
{
    std::ifstream maps ("/proc/self/maps");
    return std::string (std::istreambuf_iterator<char> (maps), std::istreambuf_iterator<char>());
}

std::string executablePath()
{
    char path[PATH_MAX];
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return n > 0 ? std::string (path, (size_t) n) : std::string();
}

// -1 until read, then the HostPositions value; any thread may be the first to read it.
std::atomic<int> cachedKind { -1 };
} // namespace

HostPositions hostPositionsOf (std::string_view executablePath) noexcept
{
    const auto slash = executablePath.rfind ('/');
    const auto program = slash == std::string_view::npos ? executablePath : executablePath.substr (slash + 1);
    const auto folder = slash == std::string_view::npos ? std::string_view() : executablePath.substr (0, slash);
    // Ardour's programs ("ardour8", "ardour-8.12.0", its headless "luasession" under its
    // own lib folder) and Mixbus, which is built on it.
    const bool ardour = containsNoCase (program, "ardour") || containsNoCase (program, "mixbus")
                        || (program == "luasession" && (containsNoCase (folder, "ardour") || containsNoCase (folder, "mixbus")));
    return ardour ? HostPositions::ofOutput : HostPositions::ofInput;
}

bool mapsArdourEngine (std::string_view maps) noexcept
{
    // Each line ends in the mapped file's path; the engine is libardour.so (with a version).
    for (size_t begin = 0; begin < maps.size();)
    {
        auto end = maps.find ('\n', begin);
        if (end == std::string_view::npos)
            end = maps.size();
        const auto line = maps.substr (begin, end - begin);
        const auto slash = line.rfind ('/');
        if (slash != std::string_view::npos && line.substr (slash + 1).substr (0, 12) == "libardour.so")
            return true;
        begin = end + 1;
    }
    return false;
}

HostPositions thisHostsPositions()
{
    auto kind = cachedKind.load (std::memory_order_acquire);
    if (kind < 0)
    {
        // Every thread that gets here finds the same answer.
        kind = (int) (mapsArdourEngine (processMaps()) ? HostPositions::ofOutput : hostPositionsOf (executablePath()));
        cachedKind.store (kind, std::memory_order_release);
    }
    return (HostPositions) kind;
}
} // namespace audiobridge
