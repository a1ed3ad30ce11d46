#pragma once

// Reading an LV2 bundle's TTL files as text, for the test hosts.

#include <fstream>
#include <sstream>
#include <string>

namespace zqrtest::ttl
{
inline std::string readFile (const std::string& path)
{
    std::ifstream f (path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// A file name as a TTL file writes it in a URI.
inline std::string unescape (std::string s)
{
    for (size_t at; (at = s.find ("%20")) != std::string::npos;)
        s.replace (at, 3, " ");
    return s;
}
} // namespace zqrtest::ttl
