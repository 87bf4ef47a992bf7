#include "filters/PlaneSampling.h"

#include "pixels/CpuDispatch.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace quill {

namespace {

constexpr int fractionBits = 5;
constexpr int fractionMask = (1 << fractionBits) - 1;
constexpr int fullWeight = 1 << fractionBits;

// The whole pixel of a position in 1/32 pixel, held to what a 16-bit coordinate can say.
inline int pixelOf(int fixed)
{
    return std::clamp(fixed >> fractionBits, -32768, 32767);
}

// A coordinate outside 0..length-1 taken back in: mirrored with the edge pixel repeated, or -1
// (the edge value) for Constant.
inline int edgeIndex(int p, int length, EdgeMode edge)
{
    if (unsigned(p) < unsigned(length))
        return p;
    if (edge == EdgeMode::Constant)
        return -1;
    if (length == 1)
        return 0;
    do {
        p = p < 0 ? -p - 1 : length - 1 - (p - length);
    } while (unsigned(p) >= unsigned(length));
    return p;
}

// Bilinear weights of the four taps (top left, top right, bottom left, bottom right); they add
// up to 1024. The sum is rounded by adding half and shifting.
struct TapWeights {
    int w00, w10, w01, w11;
    explicit TapWeights(int fx, int fy)
        : w00((fullWeight - fx) * (fullWeight - fy)), w10(fx * (fullWeight - fy)), w01((fullWeight - fx) * fy),
          w11(fx * fy)
    {
    }
    std::uint8_t mix(int v00, int v10, int v01, int v11) const
    {
        return std::uint8_t((v00 * w00 + v10 * w10 + v01 * w01 + v11 * w11 + 512) >> 10);
    }
};

template <int Channels>
void bilinearAtEdge(const SampledPlane& plane, int sx, int sy, const TapWeights& weights, std::uint8_t* out)
{
    const bool constant = plane.edge == EdgeMode::Constant;
    if (constant && (sx >= plane.width || sx + 1 < 0 || sy >= plane.height || sy + 1 < 0)) {
        for (int c = 0; c < Channels; ++c)
            out[c] = plane.outside[std::size_t(c)];
        return;
    }
    const int x0 = edgeIndex(sx, plane.width, plane.edge), x1 = edgeIndex(sx + 1, plane.width, plane.edge);
    const int y0 = edgeIndex(sy, plane.height, plane.edge), y1 = edgeIndex(sy + 1, plane.height, plane.edge);
    auto tap = [&](int x, int y) -> const std::uint8_t* {
        return x >= 0 && y >= 0 ? plane.data + std::size_t(y) * plane.step + std::size_t(x) * Channels
                                : plane.outside.data();
    };
    const std::uint8_t *t00 = tap(x0, y0), *t10 = tap(x1, y0), *t01 = tap(x0, y1), *t11 = tap(x1, y1);
    for (int c = 0; c < Channels; ++c)
        out[c] = weights.mix(t00[c], t10[c], t01[c], t11[c]);
}

// A run of pixels is read in three steps: the taps' places and weights (vector code), the taps
// themselves as 32-bit words (one load per tap row and side, the only scalar step), the mix of
// all channels (vector code). A chunk's arrays stay in the first-level cache.
constexpr int chunkPixels = 64;

inline std::uint32_t loadWord(const std::uint8_t* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline std::uint32_t loadPair(const std::uint8_t* p)
{
    std::uint16_t pair;
    std::memcpy(&pair, p, sizeof pair);
    return pair;
}

struct TapChunk {
    std::int32_t column[chunkPixels], row[chunkPixels], fx[chunkPixels], fy[chunkPixels];
    // Each tap row's bytes from the left tap on; for colour also from the left tap's last channel
    // on (its 4 bytes end with the right tap's last channel, so no load reaches past it).
    std::uint32_t top[chunkPixels], topRight[chunkPixels], bottom[chunkPixels], bottomRight[chunkPixels];
    std::uint32_t mixed[chunkPixels]; // the channels of a result, lowest byte first
    std::uint8_t inside[chunkPixels];
};

// Where all four taps lie inside the plane, and the left top tap of those pixels. Returns how
// many are inside.
QUILL_AVX2_CLONE int placeTaps(const int* __restrict x, const int* __restrict y, int count, unsigned innerWidth,
                               unsigned innerHeight, TapChunk& chunk)
{
    int insideCount = 0;
    for (int i = 0; i < count; ++i) {
        const int sx = pixelOf(x[i]), sy = pixelOf(y[i]);
        const bool inside = (unsigned(sx) < innerWidth) & (unsigned(sy) < innerHeight);
        chunk.column[i] = inside ? sx : 0;
        chunk.row[i] = inside ? sy : 0;
        chunk.fx[i] = x[i] & fractionMask;
        chunk.fy[i] = y[i] & fractionMask;
        chunk.inside[i] = std::uint8_t(inside);
        insideCount += inside;
    }
    return insideCount;
}

template <int Channels> void loadTaps(const SampledPlane& plane, int count, bool allInside, TapChunk& chunk)
{
    const std::size_t step = plane.step;
    for (int i = 0; i < count; ++i) {
        if (!allInside && !chunk.inside[i]) {
            chunk.top[i] = chunk.topRight[i] = chunk.bottom[i] = chunk.bottomRight[i] = 0;
            continue;
        }
        const std::uint8_t* p =
            plane.data + std::size_t(chunk.row[i]) * step + std::size_t(chunk.column[i]) * Channels;
        if constexpr (Channels == 1) {
            chunk.top[i] = loadPair(p);
            chunk.bottom[i] = loadPair(p + step);
        } else {
            chunk.top[i] = loadWord(p);
            chunk.topRight[i] = loadWord(p + 2);
            chunk.bottom[i] = loadWord(p + step);
            chunk.bottomRight[i] = loadWord(p + step + 2);
        }
    }
}

// The weights taken a row at a time: (32-fy) (v00 (32-fx) + v10 fx) + fy (v01 (32-fx) + v11 fx)
// is the same integer as the four-weight sum, and each row's sum fits in 16 bits.
template <int Channels> QUILL_AVX2_CLONE void mixTaps(int count, TapChunk& chunk)
{
    for (int i = 0; i < count; ++i) {
        const std::uint32_t rightX = std::uint32_t(chunk.fx[i]), leftX = fullWeight - rightX;
        const std::uint32_t lowY = std::uint32_t(chunk.fy[i]), highY = fullWeight - lowY;
        std::uint32_t mixed = 0;
        for (int c = 0; c < Channels; ++c) {
            // Colour: the right tap's channel c is byte c + 1 of the word loaded 2 bytes on.
            const int leftShift = 8 * c, rightShift = Channels == 1 ? 8 : 8 * (c + 1);
            const std::uint32_t* topRight = Channels == 1 ? chunk.top : chunk.topRight;
            const std::uint32_t* bottomRight = Channels == 1 ? chunk.bottom : chunk.bottomRight;
            const std::uint32_t top =
                ((chunk.top[i] >> leftShift) & 255) * leftX + ((topRight[i] >> rightShift) & 255) * rightX;
            const std::uint32_t bottom =
                ((chunk.bottom[i] >> leftShift) & 255) * leftX + ((bottomRight[i] >> rightShift) & 255) * rightX;
            mixed |= ((top * highY + bottom * lowY + 512) >> 10) << leftShift;
        }
        chunk.mixed[i] = mixed;
    }
}

template <int Channels>
QUILL_AVX2_CLONE void storeMixed(const std::uint32_t* __restrict mixed, int count, std::uint8_t* __restrict out)
{
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < Channels; ++c)
            out[i * Channels + c] = std::uint8_t(mixed[i] >> (8 * c));
}

template <int Channels>
void bilinearRow(const SampledPlane& plane, const int* x, const int* y, int count, std::uint8_t* target)
{
    static_assert(std::endian::native == std::endian::little, "tap words are read lowest byte first");
    const unsigned innerWidth = unsigned(std::max(plane.width - 1, 0));
    const unsigned innerHeight = unsigned(std::max(plane.height - 1, 0));
    TapChunk chunk;
    for (int start = 0; start < count; start += chunkPixels) {
        const int n = std::min(chunkPixels, count - start);
        const int insideCount = placeTaps(x + start, y + start, n, innerWidth, innerHeight, chunk);
        if (insideCount > 0) {
            loadTaps<Channels>(plane, n, insideCount == n, chunk);
            mixTaps<Channels>(n, chunk);
        }
        std::uint8_t* out = target + std::size_t(start) * Channels;
        if (insideCount == n) {
            storeMixed<Channels>(chunk.mixed, n, out);
            continue;
        }
        for (int i = 0; i < n; ++i, out += Channels) {
            if (chunk.inside[i]) {
                for (int c = 0; c < Channels; ++c)
                    out[c] = std::uint8_t(chunk.mixed[i] >> (8 * c));
            } else {
                const TapWeights weights(chunk.fx[i], chunk.fy[i]);
                bilinearAtEdge<Channels>(plane, pixelOf(x[start + i]), pixelOf(y[start + i]), weights, out);
            }
        }
    }
}

template <int Channels>
void nearestRow(const SampledPlane& plane, const int* x, const int* y, int count, std::uint8_t* target)
{
    for (int i = 0; i < count; ++i, target += Channels) {
        int sx = std::clamp(x[i], -32768, 32767), sy = std::clamp(y[i], -32768, 32767);
        const std::uint8_t* p = plane.outside.data();
        if (unsigned(sx) >= unsigned(plane.width) || unsigned(sy) >= unsigned(plane.height)) {
            sx = edgeIndex(sx, plane.width, plane.edge);
            sy = edgeIndex(sy, plane.height, plane.edge);
        }
        if (sx >= 0 && sy >= 0)
            p = plane.data + std::size_t(sy) * plane.step + std::size_t(sx) * Channels;
        for (int c = 0; c < Channels; ++c)
            target[c] = p[c];
    }
}

} // namespace

SampledPlane::SampledPlane(const cv::Mat& plane, EdgeMode edgeMode, const cv::Scalar& outsideValue)
    : data(plane.data), step(plane.step), width(plane.cols), height(plane.rows), channels(plane.channels()),
      edge(edgeMode)
{
    if (plane.depth() != CV_8U || (channels != 1 && channels != 3) || plane.empty())
        throw std::invalid_argument("Only grey or colour planes of 8 bits per channel can be resampled");
    for (std::size_t c = 0; c < outside.size(); ++c)
        outside[c] = cv::saturate_cast<std::uint8_t>(outsideValue[int(c)]);
}

void sampleBilinear(const SampledPlane& plane, const int* x, const int* y, int count, std::uint8_t* target)
{
    (plane.channels == 3 ? bilinearRow<3> : bilinearRow<1>)(plane, x, y, count, target);
}

void sampleNearest(const SampledPlane& plane, const int* x, const int* y, int count, std::uint8_t* target)
{
    (plane.channels == 3 ? nearestRow<3> : nearestRow<1>)(plane, x, y, count, target);
}

QUILL_AVX2_CLONE void sampleOpaqueBilinear(int width, int height, std::uint8_t outside, const int* x, const int* y,
                                          int count, std::uint8_t* target)
{
    const unsigned innerWidth = unsigned(std::max(width - 1, 0));
    const unsigned innerHeight = unsigned(std::max(height - 1, 0));
    int edgePixels = 0;
    for (int i = 0; i < count; ++i)
        edgePixels += (unsigned(pixelOf(x[i])) >= innerWidth) | (unsigned(pixelOf(y[i])) >= innerHeight);
    if (edgePixels == 0) {
        std::fill_n(target, count, std::uint8_t(255));
        return;
    }
    // Without branches, so that it runs as vector code: inside the plane the taps are all 255 and
    // the weights add up to 1024, giving 255; wholly outside they give `outside`.
    for (int i = 0; i < count; ++i) {
        const int sx = pixelOf(x[i]), sy = pixelOf(y[i]);
        const bool left = unsigned(sx) < unsigned(width), right = unsigned(sx + 1) < unsigned(width);
        const bool top = unsigned(sy) < unsigned(height), bottom = unsigned(sy + 1) < unsigned(height);
        const int leftX = fullWeight - (x[i] & fractionMask), rightX = x[i] & fractionMask;
        const int lowY = y[i] & fractionMask, highY = fullWeight - lowY;
        const int upper = (left & top ? 255 : outside) * leftX + (right & top ? 255 : outside) * rightX;
        const int lower = (left & bottom ? 255 : outside) * leftX + (right & bottom ? 255 : outside) * rightX;
        target[i] = std::uint8_t((upper * highY + lower * lowY + 512) >> 10);
    }
}

void sampleOpaqueNearest(int width, int height, std::uint8_t outside, const int* x, const int* y, int count,
                         std::uint8_t* target)
{
    for (int i = 0; i < count; ++i) {
        const int sx = std::clamp(x[i], -32768, 32767), sy = std::clamp(y[i], -32768, 32767);
        target[i] = unsigned(sx) < unsigned(width) && unsigned(sy) < unsigned(height) ? 255 : outside;
    }
}

} // namespace quill
