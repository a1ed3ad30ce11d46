#include "send/RemoteSettings.h"

#include <algorithm>
#include <cmath>

namespace sendbridge
{
namespace
{
float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

// Integer part of v + 0.5, clamped; `fallback` when not finite.
int roundHalfUpClamped (float v, int lo, int hi, int fallback) noexcept
{
    if (! std::isfinite (v))
        return fallback;
    const double shifted = std::clamp ((double) v + 0.5, (double) lo - 1.0, (double) hi + 1.0);
    return std::clamp ((int) shifted, lo, hi);
}

constexpr double kIdentityScale = 65536.0 / 0.999;
constexpr double kCodeScale = 1048576.0 / 0.999;
} // namespace

int busFromFloat (float v) noexcept { return roundHalfUpClamped (v, 0, 15, 0); }

int decodeSendIdentity (float p15) noexcept
{
    if (! std::isfinite (p15) || p15 < 5.0f)
        return 0;
    const double id = std::round (((double) p15 - 5.0) * kIdentityScale);
    return (id >= 1.0 && id <= 65535.0) ? (int) id : 0;
}

float encodeSendIdentity (int identity) noexcept
{
    const int id = std::clamp (identity, 1, 65535);
    return (float) (5.0 + (double) id * 0.999 / 65536.0);
}

bool sumSuppliesSettings (float p15) noexcept { return p15 >= 3.0f; } // false for NaN

RemoteSettings decodeSumSettings (const float* p) noexcept
{
    RemoteSettings s;
    s.sumFound = true;
    s.activeSends = roundHalfUpClamped (p[2], 0, 1 << 30, 0);

    const float mixWord = p[3];
    if (! std::isfinite (mixWord) || mixWord < 0.0f)
        s.mix = 0.0f;
    else if (mixWord >= 2.0f)
    {
        s.nullTest = true;
        s.mix = std::min (mixWord - 2.0f, 1.0f);
    }
    else
        s.mix = std::min (mixWord, 1.0f);

    auto& c = s.compressor;
    c.thresholdDb = finiteOr (p[4], -18.0f);
    c.ratio = finiteOr (p[5], 4.0f);
    c.kneeDb = finiteOr (p[6], 6.0f);
    c.attackMs = finiteOr (p[7], 10.0f);
    c.releaseMs = finiteOr (p[8], 200.0f);
    c.autoRelease = p[9] > 0.5f;
    c.adaptive = false;
    c.hpfHz = 20.0f;
    c.lpfHz = 20000.0f;
    s.makeupDb = std::isfinite (p[10]) ? std::clamp (p[10], -12.0f, 24.0f) : 0.0f;
    c.collapse = std::isfinite (p[11]) ? std::clamp (p[11], 0.0f, 1.0f) : 0.0f;
    s.busLevelDb = finiteOr (p[12], 0.0f);
    c.detector = (uint32_t) roundHalfUpClamped (p[13], 0, 1, 0);
    s.mode = roundHalfUpClamped (p[14], 0, 3, 0);

    const float format = p[15];
    s.packed = format >= 5.0f;
    if (s.packed)
    {
        const double code = std::clamp (std::round (((double) format - 5.0) * kCodeScale), 0.0, 1048575.0);
        s.cohesion = (float) (((long) code) & 31) / 31.0f;
    }
    return s;
}
} // namespace sendbridge
