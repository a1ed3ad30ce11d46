// Four floats at a time: a non-finite value (NaN, infinity) becomes 0, every other passes.
// The hot loops use it where the compiler keeps the scalar select unvectorised.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <limits>

namespace zqrdsp
{
inline __m128 finiteOrZero4 (__m128 v) noexcept
{
    const __m128 magnitude = _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    // A NaN compares false, so it is cleared as well.
    return _mm_and_ps (_mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max())), v);
}
} // namespace zqrdsp
#endif
