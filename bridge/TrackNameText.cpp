/*
 * Cleans untrusted bytes into a name. decodeOne reads strict UTF-8 one code point at a time,
 * control characters turn into spaces, spaces collapse and the ends are trimmed. The result is
 * then cut to whole code points within maxBytes and written back out as UTF-8.
 */
#include "bridge/TrackNameText.h"

#include <vector>

namespace audiobridge
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one strict UTF-8 sequence at `at`; invalid input gives U+FFFD and consumes one byte.
char32_t decodeOne (const unsigned char* s, std::size_t length, std::size_t& at)
{
    const unsigned char lead = s[at];
    if (lead < 0x80)
    {
        ++at;
        return lead;
    }

    int extra = 0;
    char32_t cp = 0, minimum = 0;
    if ((lead & 0xE0) == 0xC0)      { extra = 1; cp = lead & 0x1F; minimum = 0x80; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; cp = lead & 0x0F; minimum = 0x800; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; cp = lead & 0x07; minimum = 0x10000; }
    else
    {
        ++at;
        return kReplacement;
    }

    // length − at counts the lead too, so a four-byte lead (extra 3) with only three bytes left
    // fails here.
    if ((std::size_t) extra >= length - at)
    {
        ++at;
        return kReplacement;
    }
    for (int k = 1; k <= extra; ++k)
    {
        const unsigned char c = s[at + (std::size_t) k];
        if ((c & 0xC0) != 0x80)
        {
            // Only the lead is consumed, so the byte that broke the sequence is decoded again as a
            // start of its own.
            ++at;
            return kReplacement;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms such as C0 80 for U+0000, values past U+10FFFF, and UTF-16
    // surrogates.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    {
        ++at;
        return kReplacement;
    }
    at += (std::size_t) extra + 1;
    return cp;
}

bool isControl (char32_t cp) noexcept
{
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0x2028 || cp == 0x2029;
}

void encode (char32_t cp, std::string& out)
{
    if (cp < 0x80)
        out += (char) cp;
    else if (cp < 0x800)
    {
        out += (char) (0xC0 | (cp >> 6));
        out += (char) (0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += (char) (0xE0 | (cp >> 12));
        out += (char) (0x80 | ((cp >> 6) & 0x3F));
        out += (char) (0x80 | (cp & 0x3F));
    }
    else
    {
        out += (char) (0xF0 | (cp >> 18));
        out += (char) (0x80 | ((cp >> 12) & 0x3F));
        out += (char) (0x80 | ((cp >> 6) & 0x3F));
        out += (char) (0x80 | (cp & 0x3F));
    }
}

std::size_t encodedLength (char32_t cp) noexcept
{
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}
} // namespace

std::string sanitiseTrackName (const char* bytes, std::size_t length, std::size_t maxBytes)
{
    std::vector<char32_t> chars;
    if (bytes != nullptr)
    {
        const auto* s = reinterpret_cast<const unsigned char*> (bytes);
        for (std::size_t at = 0; at < length;)
        {
            char32_t cp = decodeOne (s, length, at);
            if (cp == 0)
                break;   // a C string ends here, whatever follows
            if (isControl (cp))
                cp = U' ';
            // A space is dropped at the start or after another space, so e.g. "a\t\nb" becomes "a
            // b".
            if (cp == U' ' && (chars.empty() || chars.back() == U' '))
                continue;
            chars.push_back (cp);
        }
    }
    while (! chars.empty() && chars.back() == U' ')
        chars.pop_back();

    std::size_t used = 0, keep = 0;
    // The budget is in encoded bytes: with maxBytes 4, "ab€" keeps a and b (2 bytes) and stops at
    // €, which needs 3.
    while (keep < chars.size() && used + encodedLength (chars[keep]) <= maxBytes)
        used += encodedLength (chars[keep++]);
    // The cut can leave a space in front of the dropped text, so trailing spaces are stripped
    // again.
    while (keep > 0 && chars[keep - 1] == U' ')
        --keep;

    std::string out;
    out.reserve (used);
    for (std::size_t i = 0; i < keep; ++i)
        encode (chars[i], out);
    return out;
}
} // namespace audiobridge
