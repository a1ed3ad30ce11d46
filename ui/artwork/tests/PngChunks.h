#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace artworktest
{
struct PngChunk
{
    std::string type;
    std::vector<std::uint8_t> data;
    bool crcMatches = false;
};

struct PngFile
{
    bool signatureOk = false;
    bool truncated = false;        // a chunk ran past the end of the bytes
    std::size_t trailingBytes = 0; // bytes after the IEND chunk
    std::vector<PngChunk> chunks;
};

/** Splits PNG bytes into chunks without decoding them. */
PngFile readPngChunks (const char* bytes, int size);

std::uint32_t readBigEndian32 (const std::uint8_t* p);
} // namespace artworktest
