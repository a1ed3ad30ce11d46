/*
 * Splits PNG bytes into chunks without inflating any image data. It records each chunk's type and
 * payload, and whether its stored CRC matches one computed with zlib. The walk starts after the
 * signature and stops at the first IEND, at a chunk that overruns the buffer, or at the end of the
 * bytes.
 */
#include "PngChunks.h"

#include <zlib.h>

namespace artworktest
{
std::uint32_t readBigEndian32 (const std::uint8_t* p)
{
    // Reads four bytes, most significant first; for example, 00 00 02 F4 gives 756.
    return (std::uint32_t (p[0]) << 24) | (std::uint32_t (p[1]) << 16) | (std::uint32_t (p[2]) << 8) | std::uint32_t (p[3]);
}

PngFile readPngChunks (const char* bytes, int size)
{
    static const std::uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    PngFile file;
    const auto* p = reinterpret_cast<const std::uint8_t*> (bytes);
    // A negative size is treated as zero, which fails the signature check and returns with
    // signatureOk false.
    const std::size_t n = size > 0 ? (std::size_t) size : 0;

    if (p == nullptr || n < sizeof (signature) || ! std::equal (signature, signature + 8, p))
        return file;

    file.signatureOk = true;
    std::size_t pos = 8;

    while (pos < n)
    {
        // Every chunk needs at least 12 bytes: a 4-byte length, a 4-byte type and a 4-byte CRC.
        // For example, IEND with length 0 needs exactly 12.
        if (n - pos < 12)
        {
            file.truncated = true;
            break;
        }

        const std::uint32_t length = readBigEndian32 (p + pos);
        // The earlier check guarantees n - pos is at least 12, so this subtraction cannot wrap. It
        // rejects any length whose data and CRC would run past n.
        if (length > n - pos - 12)
        {
            file.truncated = true;
            break;
        }

        PngChunk chunk;
        chunk.type.assign (reinterpret_cast<const char*> (p + pos + 4), 4);
        chunk.data.assign (p + pos + 8, p + pos + 8 + length);
        const auto expected = readBigEndian32 (p + pos + 8 + length);
        // The CRC covers the type and the data, which is length + 4 bytes starting at the type
        // field.
        chunk.crcMatches = crc32 (0, p + pos + 4, length + 4) == expected;
        file.chunks.push_back (std::move (chunk));
        pos += 12 + length;

        if (file.chunks.back().type == "IEND")
        {
            // Bytes left after IEND are counted, not parsed. Buffers that end without IEND give
            // neither truncated nor trailing bytes.
            file.trailingBytes = n - pos;
            break;
        }
    }

    return file;
}
} // namespace artworktest
