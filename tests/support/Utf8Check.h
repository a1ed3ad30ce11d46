#pragma once

// Whether text read from untrusted places came out as editors can draw it: well-formed UTF-8
// (lead and continuation bytes in order, nothing cut off) without ASCII control characters.

#include <string>

namespace zqrtest
{
inline bool isCleanUtf8 (const std::string& s)
{
    for (size_t i = 0; i < s.size();)
    {
        const auto c = (unsigned char) s[i];
        const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || i + (size_t) extra >= s.size() || (extra == 0 && c < 0x20))
            return false;
        for (int k = 1; k <= extra; ++k)
            if (((unsigned char) s[i + (size_t) k] & 0xC0) != 0x80)
                return false;
        i += (size_t) extra + 1;
    }
    return true;
}
} // namespace zqrtest
