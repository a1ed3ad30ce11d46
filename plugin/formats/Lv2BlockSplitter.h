#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

namespace zqrformats
{
// Runs a block longer than the client was prepared for (see Lv2BlockLength) in pieces of the
// prepared length: the audio ports are moved along the host's buffers, and what the client
// writes to its event output in each piece is gathered, in time order, into the host's output
// sequence. Owned by one instance: the constructor and the connect calls on whatever thread the
// host connects ports from, run() on its audio thread (no allocation there).
class Lv2BlockSplitter
{
public:
    Lv2BlockSplitter (const LV2_URID_Map& map, uint32_t piece, uint32_t scratchBytes);

    uint32_t piece() const noexcept { return pieceLength; }
    // The client was prepared for another block (never called beside run()).
    void setPiece (uint32_t piece) noexcept { pieceLength = piece > 0 ? piece : 1; }

    // The host's own connections; the ones the client sees change only inside run().
    void connectAudio (uint32_t port, float* data) noexcept;
    void connectOutputSequence (LV2_Atom_Sequence* data) noexcept { hostOutput = data; }

    // Calls connect(port, data) to point the client's ports, and runPiece(offset, frames) for
    // each piece in order; every port is pointed back at the host's buffers afterwards.
    template <typename Connect, typename RunPiece>
    void run (uint32_t frames, uint32_t outputPort, Connect&& connect, RunPiece&& runPiece)
    {
        beginOutput();
        for (uint32_t offset = 0; offset < frames; offset += pieceLength)
        {
            const auto n = frames - offset < pieceLength ? frames - offset : pieceLength;
            for (uint32_t p = 0; p < hostAudio.size(); ++p)
                if (hostAudio[p] != nullptr)
                    connect (p, hostAudio[p] + offset);
            clearScratch();
            connect (outputPort, scratch());
            runPiece (offset, n);
            appendScratch (offset);
        }
        for (uint32_t p = 0; p < hostAudio.size(); ++p)
            connect (p, hostAudio[p]);
        connect (outputPort, hostOutput);
        endOutput();
    }

private:
    LV2_Atom_Sequence* scratch() noexcept { return reinterpret_cast<LV2_Atom_Sequence*> (scratchStorage.data()); }
    void clearScratch() noexcept;
    void beginOutput() noexcept;
    void appendScratch (uint32_t offset) noexcept;
    void endOutput() noexcept;

    uint32_t pieceLength;
    LV2_URID atomSequence, atomChunk;
    std::vector<float*> hostAudio = std::vector<float*> (4, nullptr);   // 2 inputs, then 2 outputs
    LV2_Atom_Sequence* hostOutput = nullptr;
    uint32_t hostCapacity = 0, hostUsed = 0;
    std::vector<uint64_t> scratchStorage;   // 8-byte aligned, as atoms must be
};
} // namespace zqrformats
