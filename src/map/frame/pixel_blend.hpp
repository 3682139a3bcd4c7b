// Premultiplied colours over the opaque frame, as the toolkit mixes them (within a level of its
// rounding): one pixel at a time, and four a step where the processor has SSE2. The names' and
// dots' sprites and the station areas' overlay are blended by these.
#pragma once
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PITAMARU_SSE2 1
#else
#define PITAMARU_SSE2 0
#endif

namespace pitamaru::map {

// The colour c (premultiplied, not clear) over the frame's pixel d; the result is opaque.
inline std::uint32_t over(std::uint32_t c, std::uint32_t d) {
    const std::uint32_t ia = 255 - (c >> 24);
    // per channel: src + dst × (1 − alpha), both premultiplied
    const std::uint32_t rb = (((d & 0xFF00FF) * ia + 0x800080) >> 8) & 0xFF00FF;
    const std::uint32_t g = (((d & 0x00FF00) * ia + 0x008000) >> 8) & 0x00FF00;
    return 0xFF000000u | ((c & 0xFFFFFF) + rb + g);
}

#if PITAMARU_SSE2
// Four pixels of over(), in 16-bit lanes; where a colour is clear the frame's pixel stays as it was.
inline __m128i over4(__m128i c, __m128i d) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(255), half = _mm_set1_epi16(0x80);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const auto part = [&](__m128i cc, __m128i dd) {
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(cc, 0xFF), 0xFF);
        const __m128i under = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(dd, _mm_sub_epi16(full, a)), half), 8);
        return _mm_add_epi16(cc, under);
    };
    const __m128i mixed = _mm_or_si128(_mm_packus_epi16(part(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)),
                                                        part(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero))),
                                       opaque);
    const __m128i clear = _mm_cmpeq_epi32(_mm_and_si128(c, opaque), zero);
    return _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, mixed));
}
#endif

}  // namespace pitamaru::map
