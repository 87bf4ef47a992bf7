#include "filters/Rotate.h"

#include "filters/FilterThreads.h"
#include "filters/PlaneSampling.h"
#include "filters/RowBands.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>
#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill {

namespace {

// The angle in [0, 360).
double normalisedAngle(double angle)
{
    if (!std::isfinite(angle))
        throw std::invalid_argument("The rotation angle must be a finite number");
    const double turned = std::fmod(angle, 360.0);
    return turned < 0 ? turned + 360.0 : turned;
}

// 0, 1, 2 or 3 quarter turns when the angle is a whole multiple of 90 degrees, else -1.
int quarterTurns(double angle)
{
    const double quarters = normalisedAngle(angle) / 90.0;
    const double whole = std::round(quarters);
    return std::abs(quarters - whole) < 1e-9 ? int(whole) % 4 : -1;
}

cv::Scalar fillOf(const cv::Mat& color, Color fill)
{
    if (color.channels() == 1) {
        const double grey = 0.299 * colorRed(fill) + 0.587 * colorGreen(fill) + 0.114 * colorBlue(fill);
        return cv::Scalar(std::round(grey));
    }
    return cv::Scalar(colorBlue(fill), colorGreen(fill), colorRed(fill));
}

// A double rounded half to even to an int (out of range: the lowest int), as OpenCV rounds.
inline int roundToInt(double value)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si32(_mm_set_sd(value));
#else
    return int(std::lrint(value));
#endif
}

// Where each target pixel of a turn reads the source: the matrix `transform` (source to target)
// inverted, then walked in fixed point, as OpenCV's affine warp does, so that results stay what
// they were. Positions come in 1/32 pixel for bilinear reading and whole pixels for the nearest.
class TurnPositions {
  public:
    TurnPositions(const cv::Mat& transform, int width, bool subpixel)
        : shift_(subpixel ? unitBits - fractionBits : unitBits),
          roundDelta_(subpixel ? unit / (1 << fractionBits) / 2 : unit / 2), across_(std::size_t(width)),
          down_(std::size_t(width))
    {
        double m[6] = {transform.at<double>(0, 0), transform.at<double>(0, 1), transform.at<double>(0, 2),
                       transform.at<double>(1, 0), transform.at<double>(1, 1), transform.at<double>(1, 2)};
        const double d = m[0] * m[4] - m[1] * m[3];
        const double inverseD = d != 0 ? 1. / d : 0;
        const double a11 = m[4] * inverseD, a22 = m[0] * inverseD;
        m[0] = a11;
        m[1] *= -inverseD;
        m[3] *= -inverseD;
        m[4] = a22;
        const double b1 = -m[0] * m[2] - m[1] * m[5];
        const double b2 = -m[3] * m[2] - m[4] * m[5];
        m[2] = b1;
        m[5] = b2;
        std::copy(std::begin(m), std::end(m), inverse_);
        for (int x = 0; x < width; ++x) {
            across_[std::size_t(x)] = roundToInt(inverse_[0] * x * unit);
            down_[std::size_t(x)] = roundToInt(inverse_[3] * x * unit);
        }
    }

    // The positions of `count` pixels of row y from column `first` on.
    void row(int y, int first, int count, int* __restrict x, int* __restrict yOut) const
    {
        const int rowX = roundToInt((inverse_[1] * y + inverse_[2]) * unit) + roundDelta_;
        const int rowY = roundToInt((inverse_[4] * y + inverse_[5]) * unit) + roundDelta_;
        const int* __restrict across = across_.data() + first;
        const int* __restrict down = down_.data() + first;
        const int shift = shift_; // held apart from the outputs, so that the loop runs as vector code
        for (int i = 0; i < count; ++i) {
            x[i] = (rowX + across[i]) >> shift;
            yOut[i] = (rowY + down[i]) >> shift;
        }
    }

    // The source pixels the tile of columns [left, right) and rows [top, bottom) reads, as a box
    // (last column and row included). Positions change monotonically along rows and along
    // columns, so the tile's corners bound them all.
    cv::Rect2i reach(int left, int right, int top, int bottom) const
    {
        const bool subpixel = shift_ != unitBits;
        int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
        for (const int y : {top, bottom - 1})
            for (const int x : {left, right - 1}) {
                int px = 0, py = 0;
                row(y, x, 1, &px, &py);
                if (subpixel) {
                    px >>= fractionBits;
                    py >>= fractionBits;
                }
                px = std::clamp(px, -32768, 32767);
                py = std::clamp(py, -32768, 32767);
                minX = std::min(minX, px);
                maxX = std::max(maxX, px);
                minY = std::min(minY, py);
                maxY = std::max(maxY, py);
            }
        // A bilinear read at pixel p also takes p + 1.
        const int taps = subpixel ? 2 : 1;
        return {minX, minY, maxX - minX + taps, maxY - minY + taps};
    }

  private:
    static constexpr int unitBits = 10;
    static constexpr int unit = 1 << unitBits;
    static constexpr int fractionBits = 5;
    int shift_;
    int roundDelta_;
    double inverse_[6];
    std::vector<int> across_, down_;
};

// Tiles of a band's rows and tileColumns columns: a turned row crosses many source rows, a tile
// reads a small patch of them while it is in cache.
constexpr int tileColumns = 64;

// The corners a turn uncovers: the fill colour and the corner alpha. Colour rows are copied from
// a row of fill pixels made once per tile.
void fillTile(PicturePlanes& target, int left, int count, int top, int bottom, const std::uint8_t* color,
              std::uint8_t alpha)
{
    const std::size_t channels = std::size_t(target.color.channels());
    std::uint8_t fillRow[tileColumns * 3];
    const std::size_t rowBytes = std::size_t(count) * channels;
    for (std::size_t i = 0; i < rowBytes; ++i)
        fillRow[i] = color[i % channels];
    for (int row = top; row < bottom; ++row) {
        std::memcpy(target.color.ptr(row) + std::size_t(left) * channels, fillRow, rowBytes);
        if (!target.alpha.empty())
            std::fill_n(target.alpha.ptr(row) + left, count, alpha);
    }
}

// Asks for the source rows a tile will read while the tile before it is being worked on: a
// turned tile reads short pieces of many rows, an access pattern the processor does not foresee.
void prefetchReach(const cv::Mat& plane, const cv::Rect2i& reach)
{
    const cv::Rect2i box = reach & cv::Rect2i(0, 0, plane.cols, plane.rows);
    if (box.empty())
        return;
    constexpr std::size_t line = 64;
    const std::size_t first = std::size_t(box.x) * plane.elemSize();
    const std::size_t end = std::size_t(box.x + box.width) * plane.elemSize();
    for (int row = box.y; row < box.y + box.height; ++row) {
        const std::uint8_t* data = plane.ptr(row);
        for (std::size_t offset = first; offset < end + line - 1; offset += line)
            __builtin_prefetch(data + std::min(offset, end - 1));
    }
}

void turnQuarters(const cv::Mat& from, cv::Mat& to, int quarters)
{
    static constexpr int codes[4] = {-1, cv::ROTATE_90_COUNTERCLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_CLOCKWISE};
    if (quarters == 0)
        from.copyTo(to);
    else
        cv::rotate(from, to, codes[quarters]);
}

} // namespace

cv::Size rotatedSize(cv::Size source, const Rotation& settings)
{
    if (!settings.growCanvas)
        return source;
    const int quarters = quarterTurns(settings.angle);
    if (quarters >= 0)
        return quarters % 2 ? cv::Size(source.height, source.width) : source;
    const double radians = normalisedAngle(settings.angle) * std::numbers::pi / 180.0;
    const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    // A hair below a whole pixel is rounding noise, not a pixel more.
    auto extent = [](double length) { return std::max(1, int(std::ceil(length - 1e-6))); };
    return {extent(source.width * c + source.height * s), extent(source.width * s + source.height * c)};
}

void rotate(const PicturePlanes& source, PicturePlanes& target, const Rotation& settings)
{
    useProjectThreadCount();
    if (source.color.empty())
        throw std::invalid_argument("An empty picture cannot be rotated");
    const cv::Size size = rotatedSize(source.color.size(), settings);
    const bool transparent = settings.cornerFill == CornerFill::Transparent;
    const bool withAlpha = source.hasAlpha() || transparent;
    const int quarters = quarterTurns(settings.angle);
    // An exact quarter turn that fills the new canvas uncovers nothing.
    if (quarters >= 0 && (settings.growCanvas || quarters % 2 == 0 || size.width == size.height)) {
        turnQuarters(source.color, target.color, quarters);
        if (source.hasAlpha())
            turnQuarters(source.alpha, target.alpha, quarters);
        else if (withAlpha) {
            target.alpha.create(size, CV_8UC1);
            target.alpha.setTo(255);
        }
        return;
    }
    // Picture centre to canvas centre, in pixel-centre coordinates.
    const cv::Point2f centre((source.color.cols - 1) / 2.0f, (source.color.rows - 1) / 2.0f);
    cv::Mat transform = cv::getRotationMatrix2D(centre, normalisedAngle(settings.angle), 1.0);
    transform.at<double>(0, 2) += (size.width - 1) / 2.0 - centre.x;
    transform.at<double>(1, 2) += (size.height - 1) / 2.0 - centre.y;
    const TurnPositions positions(transform, size.width, settings.antialias);
    const SampledPlane color(source.color, EdgeMode::Constant, fillOf(source.color, settings.fill));
    const std::uint8_t cornerAlpha = transparent ? 0 : 255;
    std::optional<SampledPlane> alpha;
    if (source.hasAlpha())
        alpha.emplace(source.alpha, EdgeMode::Constant, cv::Scalar(cornerAlpha));
    target.color.create(size, source.color.type());
    if (withAlpha)
        target.alpha.create(size, CV_8UC1);
    const int sourceWidth = source.color.cols, sourceHeight = source.color.rows;
    const int channels = source.color.channels();
    const cv::Rect2i sourceArea(0, 0, sourceWidth, sourceHeight);
    forEachRowBand(size.height, [&](int first, int end) {
        int x[tileColumns], y[tileColumns];
        cv::Rect2i reach = positions.reach(0, std::min(tileColumns, size.width), first, end);
        for (int left = 0; left < size.width; left += tileColumns) {
            const int count = std::min(tileColumns, size.width - left);
            const cv::Rect2i tileReach = reach;
            if (left + count < size.width) {
                reach = positions.reach(left + count, std::min(left + count + tileColumns, size.width), first, end);
                prefetchReach(source.color, reach);
                if (alpha)
                    prefetchReach(source.alpha, reach);
            }
            if ((tileReach & sourceArea).empty()) {
                fillTile(target, left, count, first, end, color.outside.data(), cornerAlpha);
                continue;
            }
            for (int row = first; row < end; ++row) {
                positions.row(row, left, count, x, y);
                std::uint8_t* colorOut = target.color.ptr(row) + std::size_t(left) * channels;
                std::uint8_t* alphaOut = withAlpha ? target.alpha.ptr(row) + left : nullptr;
                if (settings.antialias) {
                    sampleBilinear(color, x, y, count, colorOut);
                    if (alpha)
                        sampleBilinear(*alpha, x, y, count, alphaOut);
                    else if (withAlpha)
                        sampleOpaqueBilinear(sourceWidth, sourceHeight, cornerAlpha, x, y, count, alphaOut);
                } else {
                    sampleNearest(color, x, y, count, colorOut);
                    if (alpha)
                        sampleNearest(*alpha, x, y, count, alphaOut);
                    else if (withAlpha)
                        sampleOpaqueNearest(sourceWidth, sourceHeight, cornerAlpha, x, y, count, alphaOut);
                }
            }
        }
    });
}

} // namespace quill
