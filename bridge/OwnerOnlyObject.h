#pragma once

#include <cstddef>

// Opening a named shared-memory object that only this user may read or write.
namespace audiobridge
{
// Opens (creating when missing) the object `name`, at least `bytes` long, and returns its
// descriptor, or -1. An object someone else created is refused: another user could pre-create
// it world-writable to listen in or inject values. Our own, left wider open by an older build,
// is narrowed to owner-only. A shorter object that cannot be grown would map fine and then
// kill the process with SIGBUS past its end, so it is refused too.
int openOwnerOnlyObject (const char* name, std::size_t bytes);
} // namespace audiobridge
