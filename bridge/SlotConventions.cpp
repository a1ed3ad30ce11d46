/*
 * Turns a bridge slot's float words into values and back. Small integers are rounded half up and
 * clamped, and a Send's identity and a Sum's 20-bit settings code sit in the fraction of a marker
 * above 5. decodeSumSlot gives every Sum word a fallback for non-finite input and its clamp.
 */
#include "bridge/SlotConventions.h"

#include <algorithm>
#include <cmath>

namespace slotconv
{
namespace
{
// Undoes the encoding's scaling: (marker − 5) · 65536 / 0.999 is the identity.
constexpr double kIdentityScale = 65536.0 / 0.999;
constexpr double kCodeScale = (double) kSumCodeSize / 0.999;
constexpr float kLn100 = 4.6051702f;

float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

// Integer part of v + 0.5 (in double, so no rounding on the way), clamped; 0 when not finite.
int roundHalfUpClamped (float v, int lo, int hi) noexcept
{
    if (! std::isfinite (v))
        return 0;
    // Clamping to one past each bound keeps the int cast defined; e.g. 2.5 gives 3.0 and so 3,
    // while −0.7 gives −0.2 and truncates to 0.
    const double shifted = std::clamp ((double) v + 0.5, (double) lo - 1.0, (double) hi + 1.0);
    return std::clamp ((int) shifted, lo, hi);
}

// e.g. a fraction of 0.5 gives lroundf(15.5) = 16.
int field (float fraction) noexcept { return (int) std::clamp (std::lroundf (31.0f * fraction), 0L, 31L); }
} // namespace

int indexFromFloat (float value, int hi) noexcept { return roundHalfUpClamped (value, 0, hi); }

int decodeSendIdentity (float marker) noexcept
{
    if (! std::isfinite (marker) || marker < 5.0f)
        return 0;
    // Rounded half away from zero without a library call (every scan decodes every slot):
    // the whole part, plus one when the exact fraction is a half or more.
    const double scaled = ((double) marker - 5.0) * kIdentityScale;
    // A marker of 5.999 or more scales past 65535.
    if (! (scaled < 65536.0))
        return 0;
    const auto whole = (int) scaled;
    // Float spacing near 5 is about 4.8e-7, about 0.03 after scaling, so an encoded identity
    // rounds back to itself.
    const int id = scaled - (double) whole >= 0.5 ? whole + 1 : whole;
    return (id >= 1 && id <= 65535) ? id : 0;
}

float encodeSendIdentity (int identity) noexcept
{
    const int id = std::clamp (identity, 1, 65535);
    return (float) (5.0 + (double) id * 0.999 / 65536.0);
}

int decodeSumCode (float marker) noexcept
{
    if (! (marker >= 5.0f))
        return 0;
    // A step is 0.999 / 2^20 ≈ 9.5e-7 and an encoded float is off by at most 2.4e-7, a quarter
    // step, so rounding returns the code.
    return (int) std::clamp (std::round (((double) marker - 5.0) * kCodeScale), 0.0, (double) kSumCodeSize - 1.0);
}

float encodeSumCode (int code) noexcept
{
    return (float) (5.0 + std::clamp (code, 0, kSumCodeSize - 1) * 0.999 / (double) kSumCodeSize);
}

int packSumCode (float cohesion, float lrLink, float hpfHz, float lpfHz) noexcept
{
    // The corners map onto 1..100 so that log / ln 100 spans 0..1; e.g. an HPF of 200 Hz gives
    // step 16, read back as about 215 Hz.
    const float x = hpfHz < 20.0f ? 1.0f : (hpfHz > 2000.0f ? 100.0f : hpfHz / 20.0f);
    const float y = lpfHz < 200.0f ? 1.0f : (lpfHz > 20000.0f ? 100.0f : lpfHz / 200.0f);

    const int c = field (std::clamp (cohesion, 0.0f, 1.0f));
    const int l = field (std::clamp (lrLink, 0.0f, 1.0f));
    const int h = field (std::log (x) / kLn100);
    const int f = field (std::log (y) / kLn100);
    // All four steps at 31 give 1048575, the largest code below kSumCodeSize.
    return c + 32 * l + 1024 * h + 32768 * f;
}

float hpfFromField (int step) noexcept { return 20.0f * std::pow (100.0f, (float) step / 31.0f); }
float lpfFromField (int step) noexcept { return 200.0f * std::pow (100.0f, (float) step / 31.0f); }

SumCodeFields unpackSumCode (int code) noexcept
{
    SumCodeFields f;
    f.cohesion = (float) (code & 31) / 31.0f;
    f.lrLink = (float) ((code >> 5) & 31) / 31.0f;
    f.hpfHz = hpfFromField ((code >> 10) & 31);
    f.lpfHz = lpfFromField ((code >> 15) & 31);
    return f;
}

int decodeSumActiveSends (const float* p) noexcept { return roundHalfUpClamped (p[kSumActiveSendsIndex], 0, 1 << 30); }
float decodeSumBusLevel (const float* p) noexcept { return finiteOr (p[kSumBusLevelIndex], 0.0f); }

SumSlotValues decodeSumSlot (const float* p) noexcept
{
    SumSlotValues v;
    v.activeSends = decodeSumActiveSends (p);

    // e.g. 2.75 reads as Null Test with a mix of 0.75.
    const float mixWord = p[3];
    if (! std::isfinite (mixWord) || mixWord < 0.0f)
        v.mix = 0.0f;
    else if (mixWord >= 2.0f)
    {
        v.nullTest = true;
        v.mix = std::min (mixWord - 2.0f, 1.0f);
    }
    else
        v.mix = std::min (mixWord, 1.0f);

    v.thresholdDb = finiteOr (p[4], -18.0f);
    v.ratio = finiteOr (p[5], 4.0f);
    v.kneeDb = finiteOr (p[6], 6.0f);
    v.attackMs = finiteOr (p[7], 10.0f);
    v.releaseMs = finiteOr (p[8], 200.0f);
    v.autoRelease = p[9] > 0.5f;
    v.makeupDb = std::isfinite (p[10]) ? std::clamp (p[10], -12.0f, 24.0f) : 0.0f;
    v.collapse = std::isfinite (p[11]) ? std::clamp (p[11], 0.0f, 1.0f) : 0.0f;
    v.busLevelDb = decodeSumBusLevel (p);
    v.detector = indexFromFloat (p[13], 1);
    v.distribution = indexFromFloat (p[14], 3);

    v.suppliesSettings = sumSuppliesSettings (p[15]);
    v.packed = sumMarkerIsPacked (p[15]);
    // Between 3 and 5 the slot supplies settings, but `fields` keeps its defaults.
    if (v.packed)
        v.fields = unpackSumCode (decodeSumCode (p[15]));
    return v;
}
} // namespace slotconv
