#pragma once

#include <cstddef>
#include <string>

// Track names come from hosts and from other processes through shared memory: any bytes.
// These turn them into text every editor can draw.
namespace audiobridge
{
// True for a code point that belongs to the character before it (combining marks, joiners,
// variation selectors): text is never cut in front of one.
bool extendsPreviousCharacter (char32_t codePoint) noexcept;

// Valid UTF-8 of at most `maxBytes`: invalid sequences become U+FFFD, control characters
// (line breaks, tabs, C1 controls) become spaces, runs of spaces collapse and the ends are
// trimmed, and a text too long is cut before the character that would not fit, never inside one.
std::string sanitiseTrackName (const char* bytes, std::size_t length, std::size_t maxBytes);
} // namespace audiobridge
