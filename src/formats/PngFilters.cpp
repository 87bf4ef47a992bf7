#include "formats/PngFilters.h"

#include "pixels/CpuDispatch.h"

#include <cstdlib>
#include <cstring>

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

template <int Bpp>
void unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* above, std::size_t bytes)
{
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
