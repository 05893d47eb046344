// Helpers of the back buffer's SSE2 loops, which hold the channels of two
// pixels in eight 16-bit lanes.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

// x / 255, truncated, for x up to 255 · 255: exactly (x · 32897) >> 23.
inline __m128i div_255(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(32897))), 7);
}

// Each pixel's alpha in all four of its lanes.
inline __m128i spread_alpha(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
#endif
