#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// JUCE's XML reader runs past the end of text that is not valid UTF-8, and never returns
// from a processing instruction inside an element that is followed by text
// ("<a><?x?>b</a>"). Text from outside (a saved state, the settings file) is checked with
// this before it is parsed, so a damaged or hostile file can neither crash nor hang the host.
// JUCE itself only ever writes a processing instruction as the XML declaration at the start.
namespace zqrupdate
{
// Well-formed UTF-8 up to the end or the first NUL (where JUCE's strings end): no overlong
// forms, surrogates or code points above U+10FFFF, which JUCE's own check lets through and
// its string functions then miscount.
inline bool isStrictUtf8 (const char* text, size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < size && s[i] != 0;)
    {
        const unsigned lead = s[i];
        size_t extra = 0;
        uint32_t cp = 0, lowest = 0;
        if (lead < 0x80) { ++i; continue; }
        if ((lead & 0xE0) == 0xC0)      { extra = 1; cp = lead & 0x1F; lowest = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; lowest = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; lowest = 0x10000; }
        else return false;
        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

inline bool isSafeXmlText (const char* text, size_t size)
{
    if (text == nullptr || size > (size_t) std::numeric_limits<int>::max() || ! isStrictUtf8 (text, size))
        return false;

    const std::string_view view (text, size);
    const auto first = view.find ("<?");
    if (first == std::string_view::npos)
        return true;
    return first == view.find_first_not_of (" \t\r\n\xEF\xBB\xBF")
        && view.find ("<?", first + 2) == std::string_view::npos;
}

// The same check for a blob in JUCE's binary XML wrapper (magic, length, text).
inline bool isSafeXmlBlob (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    const auto declared = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const int length = juce::jmin (sizeInBytes - 8, declared);
    return length > 0 && isSafeXmlText (bytes + 8, (size_t) length);
}
} // namespace zqrupdate
