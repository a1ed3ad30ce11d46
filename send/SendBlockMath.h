#pragma once

#include <cmath>
#include <cstring>

// Block math that depends only on the block's length, the rate or one setting: worked out
// again when those change, not every block (a small block would otherwise spend a good part
// of its time in the maths library). One per Send; audio thread only.
class SendBlockMath
{
public:
    struct Meter
    {
        float attack = 0.0f, release = 0.0f; // per-block coefficients of the level meters
    };

    const Meter& meterFor (int hostLength, float rate) noexcept
    {
        if (hostLength != meterLength || ! same (rate, meterRate))
        {
            meterLength = hostLength;
            meterRate = rate;
            meter.attack = 1.0f - std::exp (-(float) hostLength / (0.005f * rate));
            meter.release = 1.0f - std::exp (-(float) hostLength / (0.4f * rate));
        }
        return meter;
    }

    // 10^(db/20).
    float gainOfTrim (float db) noexcept { return trim.gainOf (db); }
    float gainOfThreshold (float db) noexcept { return threshold.gainOf (db); }

private:
    struct CachedGain
    {
        float db = 0.0f, gain = 1.0f;
        float gainOf (float newDb) noexcept
        {
            if (! same (newDb, db))
            {
                db = newDb;
                gain = std::pow (10.0f, newDb / 20.0f);
            }
            return gain;
        }
    };

    // As bits, so that a NaN key never matches and recomputes.
    static bool same (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0 && a == a; }

    int meterLength = -1;
    float meterRate = 0.0f;
    Meter meter;
    CachedGain trim, threshold;
};
