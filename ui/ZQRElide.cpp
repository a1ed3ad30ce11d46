#include "ui/ZQRElide.h"

namespace zqrui
{
namespace
{
// Code points drawn onto the character before them: cutting in front of one would leave a
// letter without its accent or split a joined emoji.
bool joinsPrevious (juce::juce_wchar c) noexcept
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
        || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F)
        || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0100 && c <= 0xE01EF);
}
} // namespace

juce::String elideToWidth (const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat (text) <= width)
        return text;

    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const juce::Array<juce::juce_wchar> chars (text.toUTF32().getAddress(), text.length());

    // Cut points lie before a code point that starts a new character.
    juce::Array<int> cuts;
    for (int i = 1; i < chars.size(); ++i)
        if (! joinsPrevious (chars[i]))
            cuts.add (i);

    const auto startOf = [&] (int cut)
    {
        return juce::String (juce::CharPointer_UTF32 (chars.begin()), (size_t) cut).trimEnd() + ellipsis;
    };

    // The longest start that fits; widths grow with the cut, so a binary search will do.
    int lo = 0, hi = cuts.size() - 1, best = -1;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        if (font.getStringWidthFloat (startOf (cuts[mid])) <= width)
        {
            best = mid;
            lo = mid + 1;
        }
        else
        {
            hi = mid - 1;
        }
    }
    // An ellipsis alone says nothing: then the caller shows no name at all.
    return best >= 0 ? startOf (cuts[best]) : juce::String();
}
} // namespace zqrui
