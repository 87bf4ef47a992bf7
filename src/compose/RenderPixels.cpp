#include "compose/RenderPixels.h"

#include "compose/KernelLevel.h"
#include "pixels/Bitmap.h"
#include "pixels/ColorSpaces.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if QUILL_HAS_AVX2_KERNELS
#include <immintrin.h>
#endif

namespace quill::render {

namespace {

using Byte = std::uint8_t;

template <typename T>
T load(const Byte* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

Rgb grey(Byte v) { return Rgb{v, v, v}; }

// 0..1 to a byte, rounding half up (the rule of the pixel conversions).
Byte unitToByte(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 1.0)
        return 255;
    return static_cast<Byte>(v * 255.0 + 0.5);
}

// Clamps a double that is truncated to an integer into a range where the conversion is defined.
std::int64_t truncSaturated(double v)
{
    constexpr double bound = 4.0e18;
    if (std::isnan(v))
        return 0;
    return static_cast<std::int64_t>(std::clamp(v, -bound, bound));
}

// One struct per way of reading a pixel: at() gives the colour of column x of a row.

struct Rgb24Adjusted {
    static Rgb at(const PixelSettings& s, const Byte* row, int x)
    {
        const Byte* p = row + 3 * static_cast<std::ptrdiff_t>(x);
        return Rgb{s.adjust[0][p[0]], s.adjust[1][p[1]], s.adjust[2][p[2]]};
    }
};

// A set bit is white; the most significant bit of a byte is the leftmost pixel.
struct Gray1 {
    static Rgb at(const PixelSettings&, const Byte* row, int x)
    {
        return grey((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0);
    }
};

struct Palette8 {
    static Rgb at(const PixelSettings& s, const Byte* row, int x) { return s.palette[row[x]]; }
};

struct Gray8 {
    static Rgb at(const PixelSettings& s, const Byte* row, int x) { return grey(s.grey[row[x]]); }
};

struct Gray16Plain {
    static Rgb at(const PixelSettings&, const Byte* row, int x)
    {
        return grey(static_cast<Byte>(load<std::uint16_t>(row + 2 * static_cast<std::ptrdiff_t>(x)) >> 8));
    }
};

struct Gray16Range {
    static Rgb at(const PixelSettings& s, const Byte* row, int x)
    {
        return grey(s.range.level(load<std::uint16_t>(row + 2 * static_cast<std::ptrdiff_t>(x))));
    }
};

// trunc(v × 255) with only its low byte kept, as the plain float display does.
struct Float32Plain {
    static Rgb at(const PixelSettings&, const Byte* row, int x)
    {
        const double v = load<float>(row + 4 * static_cast<std::ptrdiff_t>(x));
        return grey(static_cast<Byte>(truncSaturated(v * 255.0) & 0xFF));
    }
};

struct Float32Range {
    static Rgb at(const PixelSettings& s, const Byte* row, int x)
    {
        return grey(s.range.level(load<float>(row + 4 * static_cast<std::ptrdiff_t>(x))));
    }
};

struct Cmyk {
    static Rgb at(const PixelSettings&, const Byte* row, int x)
    {
        const Byte* p = row + 4 * static_cast<std::ptrdiff_t>(x);
        const RgbDouble c = cmykToRgb(CmykBytes{p[0], p[1], p[2], p[3]});
        return Rgb{unitToByte(c.b), unitToByte(c.g), unitToByte(c.r)};
    }
};

struct CieLab {
    static Rgb at(const PixelSettings&, const Byte* row, int x)
    {
        const Byte* p = row + 3 * static_cast<std::ptrdiff_t>(x);
        const RgbDouble c = labToRgb(LabBytes{p[0], p[1], p[2]});
        return Rgb{unitToByte(c.b), unitToByte(c.g), unitToByte(c.r)};
    }
};

// Channels are stored red, green, blue.
struct Rgb48Plain {
    static Rgb at(const PixelSettings&, const Byte* row, int x)
    {
        const Byte* p = row + 6 * static_cast<std::ptrdiff_t>(x);
        return Rgb{static_cast<Byte>(load<std::uint16_t>(p + 4) >> 8),
                   static_cast<Byte>(load<std::uint16_t>(p + 2) >> 8),
                   static_cast<Byte>(load<std::uint16_t>(p) >> 8)};
    }
};

struct Rgb48Adjusted {
    static Rgb at(const PixelSettings& s, const Byte* row, int x)
    {
        const Byte* p = row + 6 * static_cast<std::ptrdiff_t>(x);
        return Rgb{adjustChannel16(load<std::uint16_t>(p + 4), s.offsets[2], s.factor),
                   adjustChannel16(load<std::uint16_t>(p + 2), s.offsets[1], s.factor),
                   adjustChannel16(load<std::uint16_t>(p), s.offsets[0], s.factor)};
    }
};

template <class Format>
const Rgb* readGathered(const PixelSettings& s, const Byte* row, const std::int32_t* columns, int, int count,
                        Rgb* out)
{
    for (int i = 0; i < count; ++i)
        out[i] = Format::at(s, row, columns[i]);
    return out;
}

// A 24-bit gather moves each pixel as one 4-byte word where it can: the word read stays inside
// the source row (lastWordColumn), and the byte written past the pixel belongs to the next one,
// which is written after it; the last pixel of the run is moved as three bytes.
const Rgb* readRgb24Gathered(const PixelSettings& s, const Byte* row, const std::int32_t* columns, int, int count,
                             Rgb* out)
{
    Byte* to = reinterpret_cast<Byte*>(out);
    int i = 0;
    for (; i + 1 < count; ++i, to += 3) {
        const std::int32_t column = columns[i];
        const Byte* from = row + 3 * static_cast<std::ptrdiff_t>(column);
        if (column <= s.lastWordColumn)
            std::memcpy(to, from, 4);
        else
            std::memcpy(to, from, 3);
    }
    if (i < count)
        std::memcpy(to, row + 3 * static_cast<std::ptrdiff_t>(columns[i]), 3);
    return out;
}

#if QUILL_HAS_AVX2_KERNELS
// readRgb24Gathered eight pixels a step: one gather of the eight 4-byte words, the fourth byte of
// each dropped by a byte shuffle, and each half stored as 16 bytes of which the last 4 are
// overwritten by the pixels after them; so a step needs two more pixels of the run behind it, and
// every word read must lie inside the row (lastWordColumn). Other steps go one pixel at a time.
QUILL_TARGET_AVX2 const Rgb* readRgb24GatheredAvx2(const PixelSettings& s, const Byte* row,
                                                   const std::int32_t* columns, int first, int count, Rgb* out)
{
    Byte* to = reinterpret_cast<Byte*>(out);
    const __m256i lastWord = _mm256_set1_epi32(s.lastWordColumn);
    const __m256i dropFourth =
        _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, //
                         0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    for (; i + 10 <= count; i += 8) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i));
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(c, lastWord)) != 0) {
            readRgb24Gathered(s, row, columns + i, first, 8, reinterpret_cast<Rgb*>(to + 3 * i));
            continue;
        }
        const __m256i offsets = _mm256_add_epi32(c, _mm256_add_epi32(c, c));
        const __m256i words = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(row),
                                                          offsets, _mm256_set1_epi32(-1), 1);
        const __m256i packed = _mm256_shuffle_epi8(words, dropFourth);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * i), _mm256_castsi256_si128(packed));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 3 * i + 12), _mm256_extracti128_si256(packed, 1));
    }
    if (i < count)
        readRgb24Gathered(s, row, columns + i, first, count - i, reinterpret_cast<Rgb*>(to + 3 * i));
    return out;
}
#endif

// Lab conversion is costly; neighbouring pixels often repeat, so the last result is kept.
const Rgb* readCieLab(const PixelSettings& s, const Byte* row, const std::int32_t* columns, int, int count,
                      Rgb* out)
{
    std::int32_t lastColour = -1;
    Rgb last{};
    for (int i = 0; i < count; ++i) {
        const Byte* p = row + 3 * static_cast<std::ptrdiff_t>(columns[i]);
        const std::int32_t colour = p[0] | (p[1] << 8) | (p[2] << 16);
        if (colour != lastColour) {
            last = CieLab::at(s, row, columns[i]);
            lastColour = colour;
        }
        out[i] = last;
    }
    return out;
}

// A 1:1 run of a 24-bit row is used where it lies.
const Rgb* readRgb24InPlace(const PixelSettings&, const Byte* row, const std::int32_t*, int first, int,
                            Rgb*)
{
    return reinterpret_cast<const Rgb*>(row) + first;
}

const Rgb* readRgb24AdjustedRun(const PixelSettings& s, const Byte* row, const std::int32_t*, int first,
                                int count, Rgb* out)
{
    const Byte* p = row + 3 * static_cast<std::ptrdiff_t>(first);
    for (int i = 0; i < count; ++i, p += 3)
        out[i] = Rgb{s.adjust[0][p[0]], s.adjust[1][p[1]], s.adjust[2][p[2]]};
    return out;
}

ReadPixelsFn gatheredRgb24Reader()
{
#if QUILL_HAS_AVX2_KERNELS
    if (bestKernelLevel() != KernelLevel::Baseline)
        return &readRgb24GatheredAvx2;
#endif
    return &readRgb24Gathered;
}

bool needsAdjustment(const Bitmap& source, BlendOp op)
{
    return source.getChannelOffsetActive() || source.getContrast() != 0 || op != BlendOp::Normal;
}

// Builds the Rgb24 adjustment tables; false when they change nothing.
bool buildAdjustment(const Bitmap& source, PixelSettings& s)
{
    bool changes = false;
    for (int stored = 0; stored < 3; ++stored) {
        const std::int32_t offset = source.getChannelOffset(2 - stored); // offsets are red, green, blue
        for (int v = 0; v < 256; ++v) {
            const Byte a = adjustChannel(v, offset, source.getContrast());
            s.adjust[static_cast<std::size_t>(stored)][static_cast<std::size_t>(v)] = a;
            changes = changes || a != v;
        }
    }
    return changes;
}

bool hasDisplayRange(const Bitmap& source) { return source.getWhiteValue() - source.getBlackValue() != 0.0; }

GreyRange makeRange(const Bitmap& source, bool truncateBounds)
{
    const double low = source.getBlackValue();
    const double high = source.getWhiteValue();
    GreyRange r;
    r.origin = truncateBounds ? std::trunc(low) : low;
    const double end = truncateBounds ? std::trunc(high) : high;
    r.lower = std::min(r.origin, end);
    r.upper = std::max(r.origin, end);
    r.span = high - low;
    return r;
}

void setRgb24(PixelReader& reader, const Bitmap& source, BlendOp op, bool consecutive)
{
    reader.blends = true;
    reader.repeatsRows = true;
    if (needsAdjustment(source, op) && buildAdjustment(source, *reader.settings))
        reader.read = consecutive ? &readRgb24AdjustedRun : &readGathered<Rgb24Adjusted>;
    else
        reader.read = consecutive ? &readRgb24InPlace : gatheredRgb24Reader();
    reader.settings->lastWordColumn = (source.getRowLen() - 4) / 3;
}

void setRgb48(PixelReader& reader, const Bitmap& source, BlendOp op)
{
    PixelSettings& s = *reader.settings;
    reader.blends = true;
    s.factor = contrastFactor(source.getContrast());
    for (std::size_t c = 0; c < 3; ++c)
        s.offsets[c] = source.getChannelOffset(static_cast<int>(c));
    const bool identity = s.factor == 1.0 && s.offsets == std::array<std::int64_t, 3>{};
    reader.read = needsAdjustment(source, op) && !identity ? &readGathered<Rgb48Adjusted>
                                                           : &readGathered<Rgb48Plain>;
}

void setPalette8(PixelReader& reader, const Bitmap& source)
{
    const int length = std::min(source.getPaletteLen(), 256);
    if (length <= 0)
        return; // nothing to show the indexes with
    for (int i = 0; i < length; ++i)
        reader.settings->palette[static_cast<std::size_t>(i)] = source.getPalette(i);
    reader.read = &readGathered<Palette8>;
}

void setGray8(PixelReader& reader, const Bitmap& source)
{
    PixelSettings& s = *reader.settings;
    const bool ranged = hasDisplayRange(source);
    s.range = makeRange(source, true);
    for (int v = 0; v < 256; ++v)
        s.grey[static_cast<std::size_t>(v)] = ranged ? s.range.level(v) : static_cast<Byte>(v);
    reader.read = &readGathered<Gray8>;
}

} // namespace

std::uint8_t GreyRange::level(double v) const
{
    const double clamped = std::isnan(v) ? lower : std::clamp(v, lower, upper);
    const double t = std::trunc((clamped - origin) / span * 255.0);
    return static_cast<std::uint8_t>(std::clamp(t, 0.0, 255.0));
}

double contrastFactor(std::int32_t contrast)
{
    return contrast >= 0 ? 1.0 + contrast / 10.0 : 1.0 - std::sqrt(-static_cast<double>(contrast)) / 10.0;
}

std::uint8_t adjustChannel(int s, std::int32_t offset, std::int32_t contrast)
{
    const std::int64_t k = truncSaturated(contrastFactor(contrast) * 65536.0);
    // The product is a whole number below 2^64 in magnitude for any sane input, so it is exact in
    // extended precision; larger ones clamp to 0 or 255 either way.
    const long double product =
        static_cast<long double>(static_cast<std::int64_t>(s) + offset - 128) * static_cast<long double>(k);
    if (product >= 0x1p62L)
        return 255;
    if (product <= -0x1p62L)
        return 0;
    const std::int64_t v = static_cast<std::int64_t>(product) / 65536 + 128;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255));
}

std::uint8_t adjustChannel16(int v, std::int64_t offset, double factor)
{
    const double shifted = static_cast<double>(static_cast<std::int64_t>(v) + offset - 32768);
    const std::int64_t t = truncSaturated(shifted * factor + 32768.0);
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(t >> 8, 0, 255)); // >> 8 rounds down
}

PixelReader makePixelReader(const Bitmap& source, BlendOp op, bool consecutive)
{
    PixelReader reader;
    reader.settings = std::make_unique<PixelSettings>();
    switch (source.getPixelFormat()) {
    case PixelFormat::Rgb24:
        setRgb24(reader, source, op, consecutive);
        break;
    case PixelFormat::Rgb48:
        setRgb48(reader, source, op);
        break;
    case PixelFormat::Gray1:
        reader.repeatsRows = true;
        reader.read = &readGathered<Gray1>;
        break;
    case PixelFormat::Palette8:
        setPalette8(reader, source);
        break;
    case PixelFormat::Gray8:
        setGray8(reader, source);
        break;
    case PixelFormat::Gray16:
        reader.settings->range = makeRange(source, true);
        reader.read = hasDisplayRange(source) ? &readGathered<Gray16Range> : &readGathered<Gray16Plain>;
        break;
    case PixelFormat::Float32:
        reader.settings->range = makeRange(source, false);
        reader.read = hasDisplayRange(source) ? &readGathered<Float32Range> : &readGathered<Float32Plain>;
        break;
    case PixelFormat::Cmyk:
        reader.read = &readGathered<Cmyk>;
        break;
    case PixelFormat::CieLab:
        reader.read = &readCieLab;
        break;
    case PixelFormat::None:
        break;
    }
    return reader;
}

} // namespace quill::render
