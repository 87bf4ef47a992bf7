#include "formats/PngRows.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QUILL_HAS_SHUFFLES 1
#endif

namespace quill::pngrows {

#ifdef QUILL_HAS_SHUFFLES
namespace {

bool canShuffleBytes()
{
    static const bool supported = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
    return supported;
}

// Five pixels a step; each 16-byte store also writes the first byte of the next step, which that
// step writes again, so the loop stops where a load or store would pass the row.
__attribute__((target("ssse3"))) int reverseTriplesShuffled(const std::uint8_t* in, std::uint8_t* out, int width)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int x = 0;
    for (; 3 * x + 16 <= 3 * width; x += 5) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm_shuffle_epi8(pixels, order));
    }
    return x;
}

// Four pixels a step: twelve colour bytes (a 16-byte store whose last four the next step
// overwrites) and four alpha bytes.
__attribute__((target("ssse3"))) int splitQuadsShuffled(const std::uint8_t* in, std::uint8_t* colour,
                                                        std::uint8_t* alpha, int width)
{
    const __m128i colourOrder = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m128i alphaOrder = _mm_setr_epi8(3, 7, 11, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    int x = 0;
    for (; 3 * x + 16 <= 3 * width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(colour + 3 * x), _mm_shuffle_epi8(pixels, colourOrder));
        const std::int32_t alphas = _mm_cvtsi128_si32(_mm_shuffle_epi8(pixels, alphaOrder));
        std::memcpy(alpha + x, &alphas, 4);
    }
    return x;
}

// Four pixels a step: sixteen bytes of red, green, blue and alpha from a 16-byte load of the
// colour row (of which twelve bytes are used) and four alpha bytes.
__attribute__((target("ssse3"))) int joinQuadsShuffled(const std::uint8_t* colour, const std::uint8_t* alpha,
                                                       std::uint8_t* out, int width)
{
    const __m128i colourOrder = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i alphaOrder = _mm_setr_epi8(-1, -1, -1, 0, -1, -1, -1, 1, -1, -1, -1, 2, -1, -1, -1, 3);
    int x = 0;
    for (; 3 * x + 16 <= 3 * width; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colour + 3 * x));
        std::int32_t alphas;
        std::memcpy(&alphas, alpha + x, 4);
        const __m128i joined = _mm_or_si128(_mm_shuffle_epi8(pixels, colourOrder),
                                            _mm_shuffle_epi8(_mm_cvtsi32_si128(alphas), alphaOrder));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), joined);
    }
    return x;
}

} // namespace
#endif

void reverseTriples(const std::uint8_t* in, std::uint8_t* out, int width)
{
    int x = 0;
#ifdef QUILL_HAS_SHUFFLES
    if (canShuffleBytes())
        x = reverseTriplesShuffled(in, out, width);
#endif
    for (; x < width; ++x) {
        out[3 * x] = in[3 * x + 2];
        out[3 * x + 1] = in[3 * x + 1];
        out[3 * x + 2] = in[3 * x];
    }
}

void splitQuadsReversed(const std::uint8_t* in, std::uint8_t* colour, std::uint8_t* alpha, int width)
{
    int x = 0;
#ifdef QUILL_HAS_SHUFFLES
    if (canShuffleBytes())
        x = splitQuadsShuffled(in, colour, alpha, width);
#endif
    for (; x < width; ++x) {
        colour[3 * x] = in[4 * x + 2];
        colour[3 * x + 1] = in[4 * x + 1];
        colour[3 * x + 2] = in[4 * x];
        alpha[x] = in[4 * x + 3];
    }
}

void joinQuadsReversed(const std::uint8_t* colour, const std::uint8_t* alpha, std::uint8_t* out, int width)
{
    int x = 0;
#ifdef QUILL_HAS_SHUFFLES
    if (canShuffleBytes())
        x = joinQuadsShuffled(colour, alpha, out, width);
#endif
    for (; x < width; ++x) {
        out[4 * x] = colour[3 * x + 2];
        out[4 * x + 1] = colour[3 * x + 1];
        out[4 * x + 2] = colour[3 * x];
        out[4 * x + 3] = alpha[x];
    }
}

} // namespace quill::pngrows
