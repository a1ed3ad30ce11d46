/*
 * Implements the in-memory streams. Each write or read callback counts the call and fails with -1
 * once the byte count reaches the failure limit; otherwise it moves at most chunk bytes.
 */
#include "tools/clap-host/MemoryStreams.h"

#include <algorithm>
#include <cstring>

namespace claphost
{

OutputStream::OutputStream (uint64_t chunkBytes, int64_t failAfterBytes)
    : chunk (chunkBytes), failAfter (failAfterBytes)
{
    stream.ctx = this;
    stream.write = [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<OutputStream*> (s->ctx);
        ++self.calls;
        if (self.failAfter >= 0 && (int64_t) self.bytes.size() >= self.failAfter)
            return -1;
        // With chunk 4, a 10-byte write returns 4, so the plug-in must loop for the rest;
        // failAfter 0 fails the first call.
        const auto n = std::min (size, self.chunk);
        const auto* p = static_cast<const uint8_t*> (buffer);
        self.bytes.insert (self.bytes.end(), p, p + n);
        return (int64_t) n;
    };
}

InputStream::InputStream (std::vector<uint8_t> data, uint64_t chunkBytes, int64_t failAtBytes)
    : bytes (std::move (data)), chunk (chunkBytes), failAt (failAtBytes)
{
    stream.ctx = this;
    stream.read = [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<InputStream*> (s->ctx);
        ++self.calls;
        if (self.failAt >= 0 && (int64_t) self.position >= self.failAt)
            return -1;
        // At the end the remaining count is 0, so reading 10 bytes with chunk 4 returns 4, 4, 2
        // and then 0.
        const auto n = std::min ({ size, self.chunk, (uint64_t) self.bytes.size() - self.position });
        if (n > 0)   // an empty vector's data() may be null, which memcpy must never see
            std::memcpy (buffer, self.bytes.data() + self.position, n);
        self.position += n;
        return (int64_t) n;
    };
}

}
