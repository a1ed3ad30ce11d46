#pragma once

#include "bridge/SlotConventions.h"
#include "dsp/ZQRBandCompressor.h"

#include <cstdint>

// The Sum's settings as this Send received them for one block. They travel through the
// delay alongside the audio of that block so that they reach the compressors together.
struct RemoteSettings
{
    // adaptive is always false and the corners 20 / 20000 here: the Send substitutes its
    // own mode-derived and detector values when it applies the record.
    ZQRBandCompressor::Params compressor;
    float makeupDb = 0.0f;
    float mix = 1.0f;
    int mode = 0;          // 0 standard, 1 adaptive, 2 density, 3 peer
    int activeSends = 0;   // the Sum's count of active Sends
    int busSends = 0;      // Sends this Send counted on its Bus
    float busLevelDb = 0.0f;
    float cohesion = 0.0f; // 0 local .. 1 joined (packed layout only)
    bool packed = false;
    bool nullTest = false;
    bool sumFound = false;
    int serial = 0;
};

// Distribution modes carried in a Sum slot.
enum class DistributionMode : int { standard = 0, adaptive = 1, density = 2, peer = 3 };

namespace sendbridge
{
// Decodes indices 2..15 of a Sum slot into a record (sumFound set; busSends and serial left 0).
RemoteSettings decodeSumSettings (const float* params) noexcept;

// True when applying `b` to the compressors and ramps would change nothing after `a`: the
// figures the Sum refreshes every block (active Sends, Bus level) are not compared.
bool sameAppliedSettings (const RemoteSettings& a, const RemoteSettings& b) noexcept;
} // namespace sendbridge
