#pragma once

// Input a misbehaving host feeds a plug-in (a sine, or the same stream poisoned with NaN,
// infinities or denormals) and the level of what comes back.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace zqrtest
{
enum class Input { sine, nan, inf, denormal, mixed };

inline float inputSample (Input kind, int64_t n, int ch)
{
    const float sine = 0.4f * std::sin (0.02f * (float) n + (float) ch);
    switch (kind)
    {
        case Input::nan: return std::numeric_limits<float>::quiet_NaN();
        case Input::inf: return (n & 1) != 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        case Input::denormal: return (n & 1) != 0 ? 1.0e-40f : -3.0e-39f;
        case Input::mixed: return ch == 0 ? ((n % 7) == 0 ? std::numeric_limits<float>::quiet_NaN() : sine) : sine;
        case Input::sine: break;
    }
    return sine;
}

// The RMS of the two channels of what came back.
inline double stereoRms (const std::vector<std::vector<float>>& channels)
{
    double acc = 0.0;
    for (const auto& ch : channels)
        for (float v : ch)
            acc += (double) v * v;
    return std::sqrt (acc / (2.0 * (double) channels[0].size()));
}
} // namespace zqrtest
