#include "formats/PngFilters.h"

#include "pixels/CpuDispatch.h"

#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill::pngfilters {

namespace {

inline std::uint8_t paethPredictor(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc)
        return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

// Each pixel depends on the one to its left, so the loops run a pixel at a time with its channels
// unrolled; up has no such dependency and is vectorised.
template <int Bpp>
void unfilterSub(std::uint8_t* __restrict row, std::size_t bytes)
{
    for (std::size_t i = Bpp; i + Bpp <= bytes; i += Bpp)
        for (int c = 0; c < Bpp; ++c)
            row[i + c] = std::uint8_t(row[i + c] + row[i + c - Bpp]);
}

QUILL_AVX2_CLONE void unfilterUp(std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
                                 std::size_t bytes)
{
    for (std::size_t i = 0; i < bytes; ++i)
        row[i] = std::uint8_t(row[i] + above[i]);
}

template <int Bpp>
void unfilterAverage(std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t bytes)
{
    for (int c = 0; c < Bpp; ++c)
        row[c] = std::uint8_t(row[c] + (above[c] >> 1));
    for (std::size_t i = Bpp; i + Bpp <= bytes; i += Bpp)
        for (int c = 0; c < Bpp; ++c)
            row[i + c] = std::uint8_t(row[i + c] + ((row[i + c - Bpp] + above[i + c]) >> 1));
}

template <int Bpp>
void unfilterPaeth(std::uint8_t* __restrict row, const std::uint8_t* __restrict above, std::size_t bytes)
{
    for (int c = 0; c < Bpp; ++c)
        row[c] = std::uint8_t(row[c] + above[c]);
    for (std::size_t i = Bpp; i + Bpp <= bytes; i += Bpp)
        for (int c = 0; c < Bpp; ++c)
            row[i + c] = std::uint8_t(row[i + c] + paethPredictor(row[i + c - Bpp], above[i + c], above[i + c - Bpp]));
}

#if defined(__SSE2__)
// Three- and four-byte pixels a pixel at a time in a vector register, each channel in a lane.
// A three-byte pixel is loaded as four bytes whose fourth lane adds zero and stored as three, so
// that the next pixel's load never overlaps the store before it (an overlap stalls the load until
// the store has reached the cache, on every pixel). The last pixel of such a row could reach past
// the row and is left to the plain loop.
namespace wide {

inline __m128i loadPixel(const std::uint8_t* p)
{
    std::int32_t value;
    std::memcpy(&value, p, 4);
    return _mm_cvtsi32_si128(value);
}

template <int Bpp>
inline void storePixel(std::uint8_t* p, __m128i pixel)
{
    const std::int32_t value = _mm_cvtsi128_si32(pixel);
    std::memcpy(p, &value, Bpp);
}

template <int Bpp>
inline __m128i laneMask()
{
    return Bpp == 3 ? _mm_cvtsi32_si128(0x00FFFFFF) : _mm_cvtsi32_si128(-1);
}

// The first pixel that the vector loop does not handle.
template <int Bpp>
inline std::size_t vectorEnd(std::size_t bytes)
{
    return Bpp == 4 ? bytes / 4 * 4 : (bytes >= 4 ? (bytes - 4) / 3 * 3 + 3 : 0);
}

// Sub is a running sum along the row, one per channel: four pixels at a time, summed inside the
// register in two shifted adds, plus the last pixel of the four before. The filtered bytes are
// loaded before anything overlapping them is stored. Returns the first byte left to the plain loop
// (at least the first pixel, which sub leaves as it is).
inline std::size_t sub4(std::uint8_t* row, std::size_t bytes)
{
    __m128i carry = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 16) {
        __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 4));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 8));
        sum = _mm_add_epi8(sum, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), sum);
        carry = _mm_shuffle_epi32(sum, 0xFF);
    }
    return i == 0 ? 4 : i;
}

// The same for three-byte pixels, four of them (12 bytes) a step, stored as 12 bytes so that the
// next step's 16-byte load takes only bytes not yet written.
inline std::size_t sub3(std::uint8_t* row, std::size_t bytes)
{
    const __m128i pixelMask = _mm_cvtsi32_si128(0x00FFFFFF);
    __m128i carry = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= bytes; i += 12) {
        __m128i sum = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 3));
        sum = _mm_add_epi8(sum, _mm_slli_si128(sum, 6));
        sum = _mm_add_epi8(sum, carry);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(row + i), sum);
        const std::int32_t high = _mm_cvtsi128_si32(_mm_srli_si128(sum, 8));
        std::memcpy(row + i + 8, &high, 4);
        carry = _mm_and_si128(_mm_srli_si128(sum, 9), pixelMask);
        carry = _mm_or_si128(carry, _mm_slli_si128(carry, 3));
        carry = _mm_or_si128(carry, _mm_slli_si128(carry, 6));
    }
    return i == 0 ? 3 : i;
}

template <int Bpp>
std::size_t sub(std::uint8_t* row, std::size_t bytes)
{
    return Bpp == 4 ? sub4(row, bytes) : sub3(row, bytes);
}

template <int Bpp>
std::size_t average(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes)
{
    const __m128i mask = laneMask<Bpp>();
    const __m128i one = _mm_set1_epi8(1);
    __m128i left = _mm_setzero_si128();
    const std::size_t end = vectorEnd<Bpp>(bytes);
    for (std::size_t i = 0; i < end; i += Bpp) {
        const __m128i up = _mm_and_si128(loadPixel(above + i), mask);
        // The rounded-up mean less the bit it rounded up by.
        const __m128i mean =
            _mm_sub_epi8(_mm_avg_epu8(left, up), _mm_and_si128(_mm_xor_si128(left, up), one));
        const __m128i pixel = _mm_add_epi8(loadPixel(row + i), mean);
        storePixel<Bpp>(row + i, pixel);
        left = _mm_and_si128(pixel, mask);
    }
    return end;
}

inline __m128i absolute16(__m128i x)
{
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

inline __m128i select(__m128i mask, __m128i ifSet, __m128i otherwise)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

template <int Bpp>
std::size_t paeth(std::uint8_t* row, const std::uint8_t* above, std::size_t bytes)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i mask = laneMask<Bpp>();
    __m128i a = zero, c = zero; // left and upper left, 16 bits a channel
    const std::size_t end = vectorEnd<Bpp>(bytes);
    for (std::size_t i = 0; i < end; i += Bpp) {
        const __m128i b = _mm_unpacklo_epi8(_mm_and_si128(loadPixel(above + i), mask), zero);
        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pa = absolute16(bc);
        const __m128i pb = absolute16(ac);
        const __m128i pc = absolute16(_mm_add_epi16(bc, ac));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i nearer = select(_mm_cmpeq_epi16(smallest, pb), b, c);
        const __m128i predicted = select(_mm_cmpeq_epi16(smallest, pa), a, nearer);
        const __m128i pixel = _mm_add_epi8(loadPixel(row + i), _mm_packus_epi16(predicted, predicted));
        storePixel<Bpp>(row + i, pixel);
        a = _mm_unpacklo_epi8(_mm_and_si128(pixel, mask), zero);
        c = b;
    }
    return end;
}

} // namespace wide

// The pixel loops of the wide forms, the plain loops finishing what they leave.
template <int Bpp>
void unfilterWide(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes)
{
    std::size_t done = 0;
    switch (type) {
    case 1:
        done = wide::sub<Bpp>(row, bytes);
        for (std::size_t i = done; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + row[i - Bpp]);
        return;
    case 3:
        done = wide::average<Bpp>(row, above, bytes);
        for (std::size_t i = done; i < bytes; ++i)
            row[i] = std::uint8_t(row[i] + (((i >= Bpp ? row[i - Bpp] : 0) + above[i]) >> 1));
        return;
    case 4:
        done = wide::paeth<Bpp>(row, above, bytes);
        for (std::size_t i = done; i < bytes; ++i)
            row[i] = i >= Bpp ? std::uint8_t(row[i] + paethPredictor(row[i - Bpp], above[i], above[i - Bpp]))
                              : std::uint8_t(row[i] + above[i]);
        return;
    default:
        unfilterUp(row, above, bytes);
        return;
    }
}
#endif

template <int Bpp>
void unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes)
{
#if defined(__SSE2__)
    if constexpr (Bpp >= 3) {
        if (type != 0) {
            unfilterWide<Bpp>(type, row, above, bytes);
            return;
        }
    }
#endif
    switch (type) {
    case 1:
        unfilterSub<Bpp>(row, bytes);
        break;
    case 2:
        unfilterUp(row, above, bytes);
        break;
    case 3:
        unfilterAverage<Bpp>(row, above, bytes);
        break;
    case 4:
        unfilterPaeth<Bpp>(row, above, bytes);
        break;
    default:
        break;
    }
}

struct FilterSums {
    std::uint32_t of[filterCount] = {};
};

inline std::uint32_t magnitude(std::uint8_t value)
{
    return std::uint32_t(std::abs(int(std::int8_t(value))));
}

// One byte of every filter from its left (a), above (b) and upper-left (c) neighbours.
inline void filterByte(int x, int a, int b, int c, std::size_t i, std::uint8_t* __restrict sub,
                       std::uint8_t* __restrict up, std::uint8_t* __restrict average,
                       std::uint8_t* __restrict paeth, FilterSums& sums)
{
    const int predicted = paethPredictor(a, b, c);
    sub[i] = std::uint8_t(x - a);
    up[i] = std::uint8_t(x - b);
    average[i] = std::uint8_t(x - ((a + b) >> 1));
    paeth[i] = std::uint8_t(x - predicted);
    sums.of[0] += magnitude(std::uint8_t(x));
    sums.of[1] += magnitude(sub[i]);
    sums.of[2] += magnitude(up[i]);
    sums.of[3] += magnitude(average[i]);
    sums.of[4] += magnitude(paeth[i]);
}

// The filters on the original bytes: every output byte is computed on its own, so all of them
// vectorise.
QUILL_AVX2_CLONE void filterAll(const std::uint8_t* __restrict row, const std::uint8_t* __restrict above,
                                std::size_t bytes, std::size_t bpp, std::uint8_t* __restrict sub,
                                std::uint8_t* __restrict up, std::uint8_t* __restrict average,
                                std::uint8_t* __restrict paeth, FilterSums& result)
{
    FilterSums sums;
    const std::size_t head = bpp < bytes ? bpp : bytes;
    for (std::size_t i = 0; i < head; ++i)
        filterByte(row[i], 0, above[i], 0, i, sub, up, average, paeth, sums);
    for (std::size_t i = head; i < bytes; ++i)
        filterByte(row[i], row[i - bpp], above[i], above[i - bpp], i, sub, up, average, paeth, sums);
    result = sums;
}

} // namespace

bool unfilterRow(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, int pixelBytes)
{
    if (type >= filterCount)
        return false;
    switch (pixelBytes) {
    case 1:
        unfilter<1>(type, row, above, bytes);
        break;
    case 2:
        unfilter<2>(type, row, above, bytes);
        break;
    case 3:
        unfilter<3>(type, row, above, bytes);
        break;
    default:
        unfilter<4>(type, row, above, bytes);
        break;
    }
    return true;
}

void filterRowAdaptive(const std::uint8_t* row, const std::uint8_t* above, std::size_t bytes, int pixelBytes,
                       std::uint8_t* out, std::uint8_t* scratch)
{
    FilterSums sums;
    std::uint8_t* filtered[filterCount] = {nullptr, scratch, scratch + bytes, scratch + 2 * bytes,
                                           scratch + 3 * bytes};
    filterAll(row, above, bytes, std::size_t(pixelBytes), filtered[1], filtered[2], filtered[3], filtered[4],
              sums);
    std::uint8_t best = 0;
    for (std::uint8_t f = 1; f < filterCount; ++f)
        if (sums.of[f] < sums.of[best])
            best = f;
    out[0] = best;
    std::memcpy(out + 1, best == 0 ? row : filtered[best], bytes);
}

} // namespace quill::pngfilters
