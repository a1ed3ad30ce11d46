#pragma once

#include <clap/stream.h>

#include <cstdint>
#include <vector>

namespace claphost
{
    // In-memory CLAP streams that move at most `chunk` bytes per call, the way a host's
    // file or network stream may.
    struct OutputStream
    {
        explicit OutputStream (uint64_t chunkBytes = UINT64_MAX, int64_t failAfterBytes = -1);

        std::vector<uint8_t> bytes;
        uint64_t chunk;
        int64_t failAfter;   // -1: never fail
        int calls = 0;
        clap_ostream_t stream;
    };

    struct InputStream
    {
        InputStream (std::vector<uint8_t> data, uint64_t chunkBytes = UINT64_MAX, int64_t failAtBytes = -1);

        std::vector<uint8_t> bytes;
        uint64_t position = 0;
        uint64_t chunk;
        int64_t failAt;      // -1: never fail
        int calls = 0;
        clap_istream_t stream;
    };
}
