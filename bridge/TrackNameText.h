#pragma once

#include <cstddef>
#include <string>

// Track names come from hosts and from other processes through shared memory: any bytes.
// These turn them into text every editor can draw.
namespace audiobridge
{
// Valid UTF-8 of at most `maxBytes`: invalid sequences become U+FFFD, control characters
// (line breaks, tabs, C1 controls) become spaces, runs of spaces collapse and the ends are
// trimmed, and a text too long is cut before the code point that would not fit, never inside one.
// (Where a drawn name is shortened to its box is the editors' business: ui/ZQRElide.h.)
std::string sanitiseTrackName (const char* bytes, std::size_t length, std::size_t maxBytes);
} // namespace audiobridge
