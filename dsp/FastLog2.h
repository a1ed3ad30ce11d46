#pragma once

#include <cstdint>
#include <cstring>

namespace zqrdsp
{
// log2 of a positive, finite, normal float, inline and short in latency (the level is taken
// every sample of every compressor, and the library's log sits on the critical path).
// The input is split as 2^k * z with z in [0.7, 1.4); z is divided by the centre c of its
// sixteenth of that range, leaving r = z / c - 1 with |r| < 0.032, where four series terms
// are exact to about 1e-8. The tables hold 1 / c rounded to float and -log2 of that rounded
// inverse, so that z * inverse - 1 and the table agree exactly.
constexpr int kLog2TableBits = 4;
constexpr std::uint32_t kLog2Offset = 0x3f330000; // bits of 0.69921875

alignas (64) inline constexpr float kLog2InverseCentre[1 << kLog2TableBits] = {
    1.39890707f, 1.34031415f, 1.28643215f, 1.23671496f,
    1.19069767f, 1.14798212f, 1.10822511f, 1.07112968f,
    1.03643727f, 1.00392163f, 0.948148131f, 0.895104885f,
    0.847682118f, 0.805031419f, 0.766467094f, 0.731428564f,
};
alignas (64) inline constexpr float kLog2Centre[1 << kLog2TableBits] = {
    -0.484300137f, -0.422571182f, -0.363375366f, -0.306513011f,
    -0.251807153f, -0.199100167f, -0.148250952f, -0.0991331562f,
    -0.0516328029f, -0.00564664835f, 0.0768156201f, 0.159871355f,
    0.238404736f, 0.312883019f, 0.383704245f, 0.451211125f,
};

// The two tables side by side, {inverse, centre} per entry, for lookups of both in one load.
struct Log2Entry
{
    float inverseCentre, centre;
};
alignas (64) inline constexpr Log2Entry kLog2Entries[1 << kLog2TableBits] = {
    { kLog2InverseCentre[0], kLog2Centre[0] },   { kLog2InverseCentre[1], kLog2Centre[1] },
    { kLog2InverseCentre[2], kLog2Centre[2] },   { kLog2InverseCentre[3], kLog2Centre[3] },
    { kLog2InverseCentre[4], kLog2Centre[4] },   { kLog2InverseCentre[5], kLog2Centre[5] },
    { kLog2InverseCentre[6], kLog2Centre[6] },   { kLog2InverseCentre[7], kLog2Centre[7] },
    { kLog2InverseCentre[8], kLog2Centre[8] },   { kLog2InverseCentre[9], kLog2Centre[9] },
    { kLog2InverseCentre[10], kLog2Centre[10] }, { kLog2InverseCentre[11], kLog2Centre[11] },
    { kLog2InverseCentre[12], kLog2Centre[12] }, { kLog2InverseCentre[13], kLog2Centre[13] },
    { kLog2InverseCentre[14], kLog2Centre[14] }, { kLog2InverseCentre[15], kLog2Centre[15] },
};

inline float fastLog2 (float v) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof (bits));
    const std::uint32_t shifted = bits - kLog2Offset;
    const int index = (int) ((shifted >> (23 - kLog2TableBits)) & ((1u << kLog2TableBits) - 1));
    const int exponent = (int) ((std::int32_t) shifted >> 23);
    const std::uint32_t mantissaBits = bits - (shifted & 0xff800000u);
    float z;
    std::memcpy (&z, &mantissaBits, sizeof (z));

    const float r = z * kLog2InverseCentre[index] - 1.0f;
    const float r2 = r * r;
    constexpr float c1 = 1.4426950408889634f, c2 = -0.72134752044448170f;
    constexpr float c3 = 0.48089834696298783f, c4 = -0.36067376022224085f;
    const float head = kLog2Centre[index] + (float) exponent + c1 * r;
    return head + r2 * (c2 + c3 * r + c4 * r2);
}
} // namespace zqrdsp
