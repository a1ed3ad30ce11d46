#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

namespace zqrformats
{
// An LV2 host need send a time:Position only when the transport jumps, starts, stops or
// changes tempo; in between a plug-in is meant to count samples itself. JUCE's LV2 client forgets the
// position after every block, so without this the processors would see "no position" on
// almost every block and the group would fall apart. This carries the last position forward
// and, on blocks where the host sent none, hands the client an input sequence that starts
// with the carried position, followed by the host's own events.
// Owned by one plug-in instance; prepare() and the constructor on the host's main thread,
// the rest on its audio thread (no allocation there).
class Lv2PositionCarry
{
public:
    Lv2PositionCarry (const LV2_URID_Map& map, uint32_t sequenceCapacityBytes);

    // The sequence the client should read for this block: the host's own when it carries a
    // position (or nothing is known yet), otherwise ours with the carried position first.
    // Returns the host's sequence unchanged when ours would not fit.
    const LV2_Atom_Sequence* sequenceForBlock (const LV2_Atom_Sequence* hostSequence);

    // For the later pieces of a block the client runs in pieces: the carried position alone
    // (an empty sequence when none is known yet).
    const LV2_Atom_Sequence* sequenceForContinuation() noexcept { return forge (nullptr); }

    // After the block ran: advance the carried position by `frames` at the last known speed.
    void advance (uint32_t frames) noexcept;

    bool hasPosition() const noexcept { return known; }
    int64_t carriedFrame() const noexcept { return frame; }

private:
    bool readPosition (const LV2_Atom_Sequence& sequence) noexcept;
    const LV2_Atom_Sequence* forge (const LV2_Atom_Sequence* hostSequence) noexcept;

    LV2_URID_Map map;
    // Set up once with every URID it needs: a host's map may take a lock, so the audio thread
    // never calls it (each block forges from a copy of this).
    LV2_Atom_Forge forgeTemplate;
    LV2_URID atomSequence, atomObject, atomBlank, atomLong, atomFloat, atomDouble, atomInt;
    LV2_URID timePosition, timeFrame, timeSpeed, timeBpm;
    std::vector<uint64_t> storage;   // 8-byte aligned, as atoms must be

    bool known = false;
    int64_t frame = 0;
    double speed = 0.0;
    bool hasBpm = false;
    float bpm = 0.0f;
};
} // namespace zqrformats
