#pragma once

// Track names as hosts give them, short and long, ASCII and not, and the check that an
// editor showed one whole or as a start of it cut between whole characters, with an ellipsis.
#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <vector>

namespace zqrtest
{
struct TrackNameCase
{
    const char* what;
    juce::String name;
};

inline std::vector<TrackNameCase> trackNameCases()
{
    const auto repeat = [] (const juce::String& piece, int n) { return piece.repeatedString (piece, n); };
    return {
        { "short", "Snare" },
        { "long with spaces", "Overheads " + repeat ("left and right room ", 6) },
        { "long without spaces", repeat ("x", 128) },
        { "non-ASCII", juce::String::fromUTF8 ("Gro\xc3\x9f" "e Trommel \xe2\x80\x93 B\xc3\xbchne") },
        { "long CJK", repeat (juce::String::fromUTF8 ("\xe6\x97\xa5\xe6\x9c\xac"), 21) },
        { "combining marks", repeat (juce::String::fromUTF8 ("e\xcc\x81"), 40) },
    };
}

// True when a code point is drawn onto the one before it (a combining mark or joiner).
inline bool joinsPreviousForTest (juce::juce_wchar c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x20D0 && c <= 0x20FF) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

inline ::testing::AssertionResult showsNameOrItsStart (const juce::String& shown, const juce::String& name)
{
    if (shown == name)
        return ::testing::AssertionSuccess();
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    if (! shown.endsWith (ellipsis))
        return ::testing::AssertionFailure() << "\"" << shown << "\" is neither the name nor ends in an ellipsis";
    const auto start = shown.dropLastCharacters (1);
    if (start.isEmpty() || ! name.startsWith (start))
        return ::testing::AssertionFailure() << "\"" << shown << "\" is not a start of \"" << name << "\"";
    const int cut = start.length();
    if (cut < name.length() && joinsPreviousForTest (name[cut]))
        return ::testing::AssertionFailure() << "\"" << shown << "\" leaves a letter without its mark";
    return ::testing::AssertionSuccess();
}
} // namespace zqrtest
