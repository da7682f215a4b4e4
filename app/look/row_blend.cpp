#include "app/look/row_blend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torva::nexory::ui {

void blendRow(juce::PixelARGB* to, const juce::PixelARGB* from, int n, juce::uint32 extraAlpha) {
    int i = 0;
#if defined(__SSE2__)
    // Each channel in a 16-bit lane: every product (at most 255 × 256) fits
    // it, and a sum past 255 saturates to 255 as the renderer clamps it.
    const __m128i zero = _mm_setzero_si128();
    const __m128i extra = _mm_set1_epi16(static_cast<short>(extraAlpha));
    const __m128i whole = _mm_set1_epi16(0x100);
    const auto half = [&](__m128i source, __m128i target) {
        source = _mm_srli_epi16(_mm_mullo_epi16(source, extra), 8);
        // Each pixel's alpha (lane 3 of its four) in all its lanes.
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        alpha = _mm_sub_epi16(whole, alpha);
        return _mm_add_epi16(source, _mm_srli_epi16(_mm_mullo_epi16(target, alpha), 8));
    };
    for (; i + 4 <= n; i += 4) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i target = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        const __m128i low = half(_mm_unpacklo_epi8(source, zero), _mm_unpacklo_epi8(target, zero));
        const __m128i high = half(_mm_unpackhi_epi8(source, zero), _mm_unpackhi_epi8(target, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(low, high));
    }
#endif
    for (; i < n; ++i) to[i].blend(from[i], extraAlpha);
}

}  // namespace torva::nexory::ui
