#include "filters/Rotate.h"

#include "filters/FilterThreads.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <numbers>
#include <stdexcept>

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
    const int interpolation = settings.antialias ? cv::INTER_LINEAR : cv::INTER_NEAREST;
    target.color.create(size, source.color.type());
    cv::warpAffine(source.color, target.color, transform, size, interpolation, cv::BORDER_CONSTANT,
                   fillOf(source.color, settings.fill));
    if (!withAlpha)
        return;
    const double cornerAlpha = transparent ? 0.0 : 255.0;
    target.alpha.create(size, CV_8UC1);
    if (source.hasAlpha()) {
        cv::warpAffine(source.alpha, target.alpha, transform, size, interpolation, cv::BORDER_CONSTANT,
                       cv::Scalar(cornerAlpha));
    } else {
        const cv::Mat opaque(source.color.size(), CV_8UC1, cv::Scalar(255));
        cv::warpAffine(opaque, target.alpha, transform, size, interpolation, cv::BORDER_CONSTANT,
                       cv::Scalar(cornerAlpha));
    }
}

} // namespace quill
