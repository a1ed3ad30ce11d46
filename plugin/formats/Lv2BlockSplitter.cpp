#include "plugin/formats/Lv2BlockSplitter.h"

#include <lv2/atom/util.h>

#include <cstring>

namespace zqrformats
{
Lv2BlockSplitter::Lv2BlockSplitter (const LV2_URID_Map& map, uint32_t piece, uint32_t scratchBytes)
    : pieceLength (piece > 0 ? piece : 1),
      atomSequence (map.map (map.handle, LV2_ATOM__Sequence)),
      atomChunk (map.map (map.handle, LV2_ATOM__Chunk)),
      scratchStorage ((scratchBytes + 7u) / 8u, 0u)
{
}

void Lv2BlockSplitter::connectAudio (uint32_t port, float* data) noexcept
{
    if (port < hostAudio.size())
        hostAudio[port] = data;
}

void Lv2BlockSplitter::clearScratch() noexcept
{
    // As a host hands an output port: a chunk the size of the space the client may fill.
    auto* s = scratch();
    s->atom.type = atomChunk;
    s->atom.size = (uint32_t) (scratchStorage.size() * sizeof (uint64_t) - sizeof (LV2_Atom));
}

void Lv2BlockSplitter::beginOutput() noexcept
{
    hostUsed = 0;
    hostCapacity = 0;
    if (hostOutput == nullptr)
        return;
    // The host put the space it offers into the atom's size.
    hostCapacity = hostOutput->atom.size;
    if (hostCapacity < sizeof (LV2_Atom_Sequence_Body))
        return;
    hostOutput->body.unit = 0;
    hostOutput->body.pad = 0;
    hostUsed = sizeof (LV2_Atom_Sequence_Body);
}

void Lv2BlockSplitter::appendScratch (uint32_t offset) noexcept
{
    const auto* s = scratch();
    if (hostOutput == nullptr || hostUsed == 0 || s->atom.type != atomSequence)
        return;
    LV2_ATOM_SEQUENCE_FOREACH (s, event)
    {
        const auto bytes = (uint32_t) lv2_atom_pad_size ((uint32_t) sizeof (LV2_Atom_Event) + event->body.size);
        if (hostUsed + bytes > hostCapacity)
            return;   // the host's space is full: later events are dropped, never overrun
        auto* at = reinterpret_cast<uint8_t*> (&hostOutput->body) + hostUsed;
        std::memcpy (at, event, sizeof (LV2_Atom_Event) + event->body.size);
        reinterpret_cast<LV2_Atom_Event*> (at)->time.frames = event->time.frames + (int64_t) offset;
        hostUsed += bytes;
    }
}

void Lv2BlockSplitter::endOutput() noexcept
{
    if (hostOutput == nullptr || hostUsed == 0)
        return;
    hostOutput->atom.type = atomSequence;
    hostOutput->atom.size = hostUsed;
}
} // namespace zqrformats
