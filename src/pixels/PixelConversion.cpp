/*
 * Converts a bitmap's pixels into another format by decoding each source row into r, g, b doubles
 * and encoding them into the destination. convertPixels picks the path. A Gray1 target goes
 * through a threshold or Bayer packer. A Palette8 target goes through a two-pass quantiser that
 * either keeps the exact colours or builds a median-cut palette from a 5-bit histogram. Every
 * other target goes through a per-format encoder. RowReader holds one reused row buffer, so each
 * row pointer it returns is only good until its next call.
 */
#include "pixels/PixelConversion.h"

#include "pixels/ColorSpaces.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

namespace quill {

namespace {

// Rows travel between formats as r, g, b doubles, 0..1 for the integer formats (a Float32 grey
// keeps its value, which may lie outside 0..1).
using Decoder = void (*)(const std::uint8_t* row, int width, const std::vector<Rgb>& palette, double* rgb);
using Encoder = void (*)(const double* rgb, int width, std::uint8_t* row);

template <typename T> T load(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T> void store(std::uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

// Equal channels return that value unchanged, so a grey survives a round trip exactly instead of
// passing through the weighted sum, whose floating-point coefficients need not add up to exactly
// 1.
double luma(const double* rgb)
{
    if (rgb[0] == rgb[1] && rgb[1] == rgb[2])
        return rgb[0];
    return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
}

// Round to nearest after clamping to 0..1, scaled to 0..max.
template <int Max> int quantise(double v)
{
    // The negated test also sends NaN to 0. Example: quantise<255>(0.5) is int(127.5 + 0.5) = 128.
    if (!(v > 0.0))
        return 0;
    if (v >= 1.0)
        return Max;
    return int(v * Max + 0.5);
}

void setGrey(double* rgb, double v)
{
    rgb[0] = rgb[1] = rgb[2] = v;
}

void decodeGray1(const std::uint8_t* row, int width, const std::vector<Rgb>&, double* rgb)
{
    // Bit 7 of each byte is the leftmost pixel, so pixel 10 is bit 5 of byte 1.
    for (int x = 0; x < width; ++x)
        setGrey(rgb + 3 * x, (row[x >> 3] >> (7 - (x & 7))) & 1 ? 1.0 : 0.0);
}

void decodePalette8(const std::uint8_t* row, int width, const std::vector<Rgb>& palette, double* rgb)
{
    for (int x = 0; x < width; ++x) {
        // An index past the palette's length decodes as a default Rgb{} instead of reading out of
        // range.
        const Rgb c = row[x] < palette.size() ? palette[row[x]] : Rgb{};
        rgb[3 * x] = c.r / 255.0;
        rgb[3 * x + 1] = c.g / 255.0;
        rgb[3 * x + 2] = c.b / 255.0;
    }
}

void decodeGray8(const std::uint8_t* row, int width, const std::vector<Rgb>&, double* rgb)
{
    for (int x = 0; x < width; ++x)
        setGrey(rgb + 3 * x, row[x] / 255.0);
}

void decodeGray16(const std::uint8_t* row, int width, const std::vector<Rgb>&, double* rgb)
{
    for (int x = 0; x < width; ++x)
        setGrey(rgb + 3 * x, load<std::uint16_t>(row + 2 * x) / 65535.0);
}

void decodeRgb24(const std::uint8_t* row, int width, const std::vector<Rgb>&, double* rgb)
{
    for (int x = 0; x < width; ++x) {
        // Rgb24 rows store blue, green, red, so the first byte of each pixel lands in the blue
        // slot.
        rgb[3 * x] = row[3 * x + 2] / 255.0;
        rgb[3 * x + 1] = row[3 * x + 1] / 255.0;
        rgb[3 * x + 2] = row[3 * x] / 255.0;
    }
}

void decodeFloat32(const std::uint8_t* row, int width, const std::vector<Rgb>&, double* rgb)
{
    // No clamping: a Float32 value outside 0..1 passes through as it is.
    for (int x = 0; x < width; ++x)
        setGrey(rgb + 3 * x, load<float>(row + 4 * x));
}

void decodeCmyk(const std::uint8_t* row, int width, const std::vector<Rgb>&, double* rgb)
{
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = row + 4 * x;
        const RgbDouble c = cmykToRgb({p[0], p[1], p[2], p[3]});
        rgb[3 * x] = c.r;
        rgb[3 * x + 1] = c.g;
        rgb[3 * x + 2] = c.b;
    }
}

void decodeRgb48(const std::uint8_t* row, int width, const std::vector<Rgb>&, double* rgb)
{
    // Unlike Rgb24, the 16-bit channels are stored in red, green, blue order.
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            rgb[3 * x + c] = load<std::uint16_t>(row + 6 * x + 2 * c) / 65535.0;
}

void decodeCieLab(const std::uint8_t* row, int width, const std::vector<Rgb>&, double* rgb)
{
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = row + 3 * x;
        const RgbDouble c = labToRgb({p[0], p[1], p[2]});
        rgb[3 * x] = c.r;
        rgb[3 * x + 1] = c.g;
        rgb[3 * x + 2] = c.b;
    }
}

void encodeGray8(const double* rgb, int width, std::uint8_t* row)
{
    for (int x = 0; x < width; ++x)
        row[x] = std::uint8_t(quantise<255>(luma(rgb + 3 * x)));
}

void encodeGray16(const double* rgb, int width, std::uint8_t* row)
{
    for (int x = 0; x < width; ++x)
        store(row + 2 * x, std::uint16_t(quantise<65535>(luma(rgb + 3 * x))));
}

void encodeRgb24(const double* rgb, int width, std::uint8_t* row)
{
    for (int x = 0; x < width; ++x) {
        row[3 * x] = std::uint8_t(quantise<255>(rgb[3 * x + 2]));
        row[3 * x + 1] = std::uint8_t(quantise<255>(rgb[3 * x + 1]));
        row[3 * x + 2] = std::uint8_t(quantise<255>(rgb[3 * x]));
    }
}

void encodeFloat32(const double* rgb, int width, std::uint8_t* row)
{
    // Stores the luma unclamped, matching decodeFloat32, so values outside 0..1 survive.
    for (int x = 0; x < width; ++x)
        store(row + 4 * x, float(luma(rgb + 3 * x)));
}

void encodeCmyk(const double* rgb, int width, std::uint8_t* row)
{
    for (int x = 0; x < width; ++x) {
        const CmykBytes c = rgbToCmyk({rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]});
        std::uint8_t* p = row + 4 * x;
        p[0] = c.c;
        p[1] = c.m;
        p[2] = c.y;
        p[3] = c.k;
    }
}

void encodeRgb48(const double* rgb, int width, std::uint8_t* row)
{
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            store(row + 6 * x + 2 * c, std::uint16_t(quantise<65535>(rgb[3 * x + c])));
}

void encodeCieLab(const double* rgb, int width, std::uint8_t* row)
{
    for (int x = 0; x < width; ++x) {
        const LabBytes c = rgbToLab({rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]});
        std::uint8_t* p = row + 3 * x;
        p[0] = c.l;
        p[1] = c.a;
        p[2] = c.b;
    }
}

// None has no decoder, and convertPixels returns without touching dest when this yields null.
Decoder decoderFor(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Gray1:
        return decodeGray1;
    case PixelFormat::Palette8:
        return decodePalette8;
    case PixelFormat::Gray8:
        return decodeGray8;
    case PixelFormat::Gray16:
        return decodeGray16;
    case PixelFormat::Rgb24:
        return decodeRgb24;
    case PixelFormat::Float32:
        return decodeFloat32;
    case PixelFormat::Cmyk:
        return decodeCmyk;
    case PixelFormat::Rgb48:
        return decodeRgb48;
    case PixelFormat::CieLab:
        return decodeCieLab;
    case PixelFormat::None:
        break;
    }
    return nullptr;
}

// Gray1 and Palette8 have no encoder because convertPixels handles them before asking for one.
Encoder encoderFor(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Gray8:
        return encodeGray8;
    case PixelFormat::Gray16:
        return encodeGray16;
    case PixelFormat::Rgb24:
        return encodeRgb24;
    case PixelFormat::Float32:
        return encodeFloat32;
    case PixelFormat::Cmyk:
        return encodeCmyk;
    case PixelFormat::Rgb48:
        return encodeRgb48;
    case PixelFormat::CieLab:
        return encodeCieLab;
    default:
        return nullptr;
    }
}

// Reads the source row by row as doubles.
class RowReader {
  public:
    // The palette is copied once so that each row decode need not query the bitmap. decode_ is
    // non-null only because convertPixels checks decoderFor before building a reader.
    explicit RowReader(const Bitmap& source)
        : source_(source), decode_(decoderFor(source.getPixelFormat())),
          rgb_(std::size_t(source.getWidth()) * 3)
    {
        for (int i = 0; i < source.getPaletteLen(); ++i)
            palette_.push_back(source.getPalette(i));
    }
    // Decodes into the one shared buffer, so the returned pointer is overwritten by the next call.
    const double* row(int y)
    {
        decode_(source_.getScanLine(y), source_.getWidth(), palette_, rgb_.data());
        return rgb_.data();
    }

  private:
    const Bitmap& source_;
    Decoder decode_;
    std::vector<Rgb> palette_;
    std::vector<double> rgb_;
};

// 8 x 8 Bayer matrix, values 0..63.
constexpr std::array<std::array<int, 8>, 8> bayer = {{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

// Ordered: white when grey * 128 > (2b + 1) * 255, i.e. above the cell's threshold
// (b + 0.5) / 64 of full scale. Threshold: white from 128 up.
template <DitherMethod Method> void packGray1Row(const double* rgb, int width, int y, std::uint8_t* out)
{
    // The matrix row is chosen by y mod 8 and the column by x mod 8, so the pattern tiles every 8
    // x 8 block. Example: threshold 0 makes grey 2 and up white, while threshold 63 needs grey 254
    // or 255.
    const auto& thresholds = bayer[std::size_t(y & 7)];
    for (int x = 0; x < width; ++x) {
        const int grey = quantise<255>(luma(rgb + 3 * x));
        bool white;
        if constexpr (Method == DitherMethod::Ordered)
            white = grey * 128 > (2 * thresholds[std::size_t(x & 7)] + 1) * 255;
        else
            white = grey >= 128;
        // Only white bits are set, which relies on the caller having zeroed the row.
        if (white)
            out[x >> 3] = std::uint8_t(out[x >> 3] | (0x80 >> (x & 7)));
    }
}

void convertToGray1(RowReader& reader, Bitmap& dest, DitherMethod method)
{
    const auto pack = method == DitherMethod::Ordered ? packGray1Row<DitherMethod::Ordered>
                                                      : packGray1Row<DitherMethod::Threshold>;
    for (int y = 0; y < dest.getHeight(); ++y) {
        const double* rgb = reader.row(y);
        std::uint8_t* out = dest.getScanLine(y);
        // Clears the whole row, padding included, before pack ORs in the white bits.
        std::memset(out, 0, std::size_t(dest.getRowLen()));
        pack(rgb, dest.getWidth(), y, out);
    }
}

// Packs 0xRRGGBB from the clamped 8-bit channels. Both passes of convertToPalette8 use this value
// as the colour key.
std::uint32_t packRgb(const double* rgb)
{
    return std::uint32_t(quantise<255>(rgb[0])) << 16 | std::uint32_t(quantise<255>(rgb[1])) << 8 |
           std::uint32_t(quantise<255>(rgb[2]));
}

// A box of the 5-bit-per-channel colour cube for median cut.
struct ColourBox {
    std::vector<int> cells; // 15-bit cell indexes r5 << 10 | g5 << 5 | b5
    std::int64_t pixels = 0;
};

// Channel 0 is red (bits 10..14), channel 1 is green and channel 2 is blue.
int cellChannel(int cell, int channel)
{
    return (cell >> (10 - 5 * channel)) & 31;
}

// Starts from one box holding every non-empty histogram cell and splits until there are `colours`
// boxes or no box has two cells left. The result can therefore be shorter than asked. An empty
// histogram leaves one empty box, which yields a single all-zero entry.
std::vector<Rgb> medianCut(const std::vector<std::int64_t>& histogram, int colours)
{
    std::vector<ColourBox> boxes(1);
    for (int cell = 0; cell < int(histogram.size()); ++cell)
        if (histogram[std::size_t(cell)] > 0) {
            boxes[0].cells.push_back(cell);
            boxes[0].pixels += histogram[std::size_t(cell)];
        }
    while (int(boxes.size()) < colours) {
        // Split the most populated box that still holds more than one cell, on its widest axis.
        auto box = std::max_element(boxes.begin(), boxes.end(), [](const ColourBox& a, const ColourBox& b) {
            // Single-cell boxes score -1 so that any splittable box beats them. If the winner
            // still has one cell, every box is a single cell.
            return (a.cells.size() > 1 ? a.pixels : -1) < (b.cells.size() > 1 ? b.pixels : -1);
        });
        if (box->cells.size() < 2)
            break;
        int axis = 0, widest = -1;
        for (int c = 0; c < 3; ++c) {
            auto [lo, hi] = std::minmax_element(box->cells.begin(), box->cells.end(), [c](int a, int b) {
                return cellChannel(a, c) < cellChannel(b, c);
            });
            // Strict > keeps the earlier channel on ties, so red wins over green and green over
            // blue.
            if (cellChannel(*hi, c) - cellChannel(*lo, c) > widest) {
                widest = cellChannel(*hi, c) - cellChannel(*lo, c);
                axis = c;
            }
        }
        std::sort(box->cells.begin(), box->cells.end(),
                  [axis](int a, int b) { return cellChannel(a, axis) < cellChannel(b, axis); });
        std::int64_t half = 0;
        std::size_t split = 0;
        // Moves cells into the lower half while its count stays at or under half the box, always
        // leaving at least one cell above. Example: sorted counts 10, 1, 1 give a limit of 6, and
        // the first cell already exceeds it, so split stays 0.
        while (split + 1 < box->cells.size() &&
               half + histogram[std::size_t(box->cells[split])] <= box->pixels / 2)
            half += histogram[std::size_t(box->cells[split++])];
        // A split of 0 is raised to 1 so the lower box is never empty; the example above becomes
        // {10} and {1, 1}.
        split = std::max<std::size_t>(split, 1);
        ColourBox upper;
        upper.cells.assign(box->cells.begin() + std::ptrdiff_t(split), box->cells.end());
        box->cells.resize(split);
        box->pixels = 0;
        for (int cell : box->cells)
            box->pixels += histogram[std::size_t(cell)];
        for (int cell : upper.cells)
            upper.pixels += histogram[std::size_t(cell)];
        // box is not used after push_back, which may move the vector's storage.
        boxes.push_back(std::move(upper));
    }
    std::vector<Rgb> palette;
    for (const ColourBox& box : boxes) {
        std::array<std::int64_t, 3> sum{};
        for (int cell : box.cells)
            for (int c = 0; c < 3; ++c)
                sum[std::size_t(c)] += (cellChannel(cell, c) * 8 + 4) * histogram[std::size_t(cell)];
        auto mean = [&](int c) { return std::uint8_t(box.pixels ? sum[std::size_t(c)] / box.pixels : 0); };
        // The means go in blue, green, red channel order, the same brace order convertToPalette8
        // uses for exact colours.
        palette.push_back({mean(2), mean(1), mean(0)});
    }
    return palette;
}

// Uses squared Euclidean distance in 8-bit RGB, and the first of equally near entries wins. The
// start value 1 << 30 is above any reachable distance (3 * 255 * 255 = 195075), so a non-empty
// palette always yields a real entry.
int nearestEntry(const std::vector<Rgb>& palette, int r, int g, int b)
{
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < int(palette.size()); ++i) {
        const Rgb& p = palette[std::size_t(i)];
        const int d = (p.r - r) * (p.r - r) + (p.g - g) * (p.g - g) + (p.b - b) * (p.b - b);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void convertToPalette8(RowReader& reader, Bitmap& dest, int colours)
{
    const int width = dest.getWidth(), height = dest.getHeight();
    // Pass 1: the exact colours while there are few enough, and a 5-bit histogram.
    std::map<std::uint32_t, int> exact;
    bool fits = true;
    std::vector<std::int64_t> histogram(32768, 0);
    for (int y = 0; y < height; ++y) {
        const double* rgb = reader.row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = packRgb(rgb + 3 * x);
            // The top five bits of red, green and blue form the 15-bit cell index that medianCut
            // reads.
            ++histogram[((c >> 19) & 31) << 10 | ((c >> 11) & 31) << 5 | ((c >> 3) & 31)];
            if (fits) {
                exact.emplace(c, 0);
                // Once a colour beyond the limit arrives, fits turns false and exact stops
                // growing. With colours 2, the third distinct colour does it.
                fits = int(exact.size()) <= colours;
            }
        }
    }
    std::vector<Rgb> palette;
    if (fits) {
        // std::map iterates in key order, so palette indexes ascend with the 0xRRGGBB value.
        for (auto& [c, index] : exact) {
            index = int(palette.size());
            // The brace order takes the low, middle and high bytes (blue, green, red), as
            // medianCut's entries do.
            palette.push_back({std::uint8_t(c), std::uint8_t(c >> 8), std::uint8_t(c >> 16)});
        }
    } else {
        palette = medianCut(histogram, colours);
    }
    // Fills every entry of dest's palette; entries past the computed palette get Rgb{}.
    for (int i = 0; i < dest.getPaletteLen(); ++i)
        dest.setPalette(i, i < int(palette.size()) ? palette[std::size_t(i)] : Rgb{});
    // Pass 2: map every pixel (nearest entries cached per exact colour).
    std::unordered_map<std::uint32_t, std::uint8_t> cache;
    for (int y = 0; y < height; ++y) {
        const double* rgb = reader.row(y);
        std::uint8_t* out = dest.getScanLine(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = packRgb(rgb + 3 * x);
            if (fits) {
                // In the exact case pass 1 recorded every colour these rows produce, so operator[]
                // only finds existing keys.
                out[x] = std::uint8_t(exact[c]);
                continue;
            }
            // Each distinct colour searches the palette once, and later pixels of that colour
            // reuse the cached index.
            auto [it, added] = cache.try_emplace(c, 0);
            if (added)
                it->second =
                    std::uint8_t(nearestEntry(palette, int(c >> 16), int((c >> 8) & 255), int(c & 255)));
            out[x] = it->second;
        }
    }
}

} // namespace

void convertPixels(const Bitmap& source, Bitmap& dest, DitherMethod ditherMethod, int quantizeColorCount)
{
    // Nothing is written when either bitmap is empty or the source format has no decoder.
    if (source.isEmpty() || dest.isEmpty() || !decoderFor(source.getPixelFormat()))
        return;
    RowReader reader(source);
    const PixelFormat target = dest.getPixelFormat();
    if (target == PixelFormat::Gray1) {
        convertToGray1(reader, dest, ditherMethod);
        return;
    }
    if (target == PixelFormat::Palette8) {
        // The colour limit is clamped to 2..256, so 0 becomes 2 and 1000 becomes 256.
        convertToPalette8(reader, dest, std::clamp(quantizeColorCount, 2, 256));
        return;
    }
    const Encoder encode = encoderFor(target);
    if (!encode)
        return;
    // On this path only the overlap of the two bitmaps' sizes is converted.
    const int width = std::min(source.getWidth(), dest.getWidth());
    const int height = std::min(source.getHeight(), dest.getHeight());
    for (int y = 0; y < height; ++y)
        encode(reader.row(y), width, dest.getScanLine(y));
}

} // namespace quill
