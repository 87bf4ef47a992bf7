#include "processing/PictureProcessor.h"

#include "filters/BitmapMat.h"
#include "filters/Negative.h"
#include "filters/NoiseRemoval.h"
#include "pixels/Bitmap.h"
#include "pixels/WorkCancellation.h"
#include "processing/Adjustment.h"
#include "processing/PictureHost.h"
#include "processing/PreviewDialog.h"
#include "processing/PreviewSource.h"
#include "processing/UndoHistory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quill {

namespace {

// The format an adjustment works in: colour, or grey where the picture is grey and no colour is
// needed.
PixelFormat workingFormat(PixelFormat format, bool colorNeeded)
{
    switch (format) {
    case PixelFormat::Gray1:
    case PixelFormat::Gray8:
    case PixelFormat::Gray16:
    case PixelFormat::Float32:
        return colorNeeded ? PixelFormat::Rgb24 : PixelFormat::Gray8;
    default:
        return PixelFormat::Rgb24;
    }
}

// Planes that read a picture without ever writing it: views of `before` (an unchanged copy) when
// it has the picture's format, else copies of the picture's own (converted) rows.
struct SourcePlanes {
    std::optional<BitmapMat> color, alpha;
    PicturePlanes planes;

    SourcePlanes(const Bitmap& picture, const Bitmap& before)
    {
        const bool useBefore = before.getPixelFormat() == picture.getPixelFormat() &&
                               before.getHasAlphaChannel() == picture.getHasAlphaChannel();
        const Bitmap& from = useBefore ? before : picture;
        color.emplace(from);
        planes.color = useBefore ? color->mat() : color->mat().clone();
        if (const Bitmap* plane = from.getAlphaChannelIfAny()) {
            alpha.emplace(*plane);
            planes.alpha = useBefore ? alpha->mat() : alpha->mat().clone();
        }
    }
};

// Writes a result plane into the rows behind `rows` unless the operation wrote them directly.
void finishPlane(BitmapMat& rows, const cv::Mat& result, Bitmap& bitmap)
{
    if (result.data != rows.mat().data)
        storeRows(result, bitmap);
    else
        rows.store();
}

void applyInPlace(const Adjustment& adjustment, Bitmap& picture, const PicturePlanes& source)
{
    BitmapMat color(picture);
    std::optional<BitmapMat> alpha;
    PicturePlanes target{color.mat(), cv::Mat()};
    if (Bitmap* plane = picture.getAlphaChannelIfAny()) {
        alpha.emplace(*plane);
        target.alpha = alpha->mat();
    }
    applyAdjustment(adjustment, source, target);
    finishPlane(color, target.color, picture);
    if (alpha) {
        Bitmap& plane = *picture.getAlphaChannelIfAny();
        finishPlane(*alpha, target.alpha, plane);
        plane.syncFull();
    }
}

// For a result of another size, or one that gains an alpha plane: the picture is reshaped first
// and the rotation written straight into its rows.
void applyReshaping(const Rotation& rotation, Bitmap& picture, const PicturePlanes& source)
{
    const cv::Size size = rotatedSize(source.color.size(), rotation);
    picture.allocate(size.width, size.height, picture.getPixelFormat());
    if (source.hasAlpha() || rotation.cornerFill == CornerFill::Transparent)
        picture.getAlphaChannel();
    applyInPlace(rotation, picture, source);
}

// What an operation's work shares with the thread that started it. The work copies the picture
// itself first, reading it in place: a picture in memory or a platform bitmap can be read by
// another thread while the window paints it, and nothing writes it while the work runs. Rows in
// a file go through one sliding mapping, so such a picture is copied here beforehand. The host
// returns at once on Cancel while the work runs on; the lock makes that return wait for a copy
// under way, and leaves the work nothing to read afterwards.
class PictureWork {
  public:
    std::unique_ptr<Bitmap> before = std::make_unique<Bitmap>();
    // Stored like the picture, so that it can take the picture's place by a swap.
    std::unique_ptr<Bitmap> result = std::make_unique<Bitmap>();

    explicit PictureWork(const Bitmap& picture)
    {
        result->setMinFileSize(picture.getMinFileSize());
        result->setLocation(picture.getLocation());
        if (readsInPlace(picture))
            source_ = &picture;
        else
            before->assign(picture);
    }

    void copySource()
    {
        const std::lock_guard lock(mutex_);
        if (released_)
            throw WorkCancelled();
        if (source_)
            before->assign(*std::exchange(source_, nullptr));
    }

    void releaseSource()
    {
        const std::lock_guard lock(mutex_);
        released_ = true;
        source_ = nullptr;
    }

  private:
    static bool readsInPlace(const Bitmap& picture)
    {
        const Bitmap* alpha = picture.getAlphaChannelIfAny();
        return picture.getLocation() != Location::File && (!alpha || alpha->getLocation() != Location::File);
    }

    std::mutex mutex_;
    const Bitmap* source_ = nullptr;
    bool released_ = false;
};

QRect dialogGeometry(const QSize& designed, int width, int height, int left, int top, const QWidget* parent)
{
    const QSize size(width >= 0 ? width : designed.width(), height >= 0 ? height : designed.height());
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    QRect rect(QPoint(0, 0), size);
    if (screen)
        rect.moveCenter(screen->availableGeometry().center());
    if (left >= 0)
        rect.moveLeft(left);
    if (top >= 0)
        rect.moveTop(top);
    return rect;
}

} // namespace

PictureProcessor::PictureProcessor(PictureHost& host) : host_(host) {}

PictureProcessor::~PictureProcessor() = default;

template <typename Change> void PictureProcessor::changePicture(const QString& label, Change change)
{
    const Bitmap& picture = host_.currentPicture();
    if (picture.isEmpty())
        return;
    const void* owner = host_.currentPictureOwner();
    // Both copies are made on the host's worker and the result goes into the picture by a swap,
    // so that the host's thread never spends a whole-picture copy: the picture stays whole for
    // painting while the work runs, and as it was when the work fails or is cancelled.
    auto work = std::make_shared<PictureWork>(picture);
    const std::int64_t bytes = std::int64_t(picture.getRowLen()) * picture.getHeight();
    try {
        host_.runWork(label, bytes, [work, change] {
            work->copySource();
            work->result->assign(*work->before);
            change(*work->result, *work->before);
            work->before.reset();
        });
    } catch (...) {
        // A cancelled work may still be copying the picture: it is left alone only after that.
        work->releaseSource();
        throw;
    }
    Bitmap* target = host_.pictureOf(owner);
    if (!target)
        return;
    // The result's storage swaps with the picture's, which leaves the picture as it was in the
    // result: the undo step, at no copy.
    target->swapPicture(*work->result);
    if (autoUndo_) {
        UndoSink* sink = host_.undoSink();
        (sink ? *sink : history_).keepBefore(std::move(work->result), owner);
    }
    host_.pictureChanged();
}

void PictureProcessor::negative()
{
    changePicture(QStringLiteral("Inverting the picture..."),
                  [](Bitmap& picture, const Bitmap&) { invertPicture(picture); });
}

void PictureProcessor::removeNoise(int passes, bool isolatedOnly)
{
    const Bitmap& current = host_.currentPicture();
    if (!autoConvertFormat_ && !current.isEmpty() && current.getPixelFormat() != PixelFormat::Gray1)
        throw std::invalid_argument("Noise removal needs a black-and-white (1 bit per pixel) picture");
    changePicture(QStringLiteral("Removing noise..."), [passes, isolatedOnly](Bitmap& picture, const Bitmap&) {
        picture.convertToPixelFormat(PixelFormat::Gray1);
        removeSpecks(picture, passes, isolatedOnly);
    });
}

void PictureProcessor::apply(const Adjustment& adjustment)
{
    const Bitmap& current = host_.currentPicture();
    const PixelFormat format = workingFormat(current.getPixelFormat(), needsColor(adjustment));
    if (!autoConvertFormat_ && !current.isEmpty() && current.getPixelFormat() != format)
        throw std::invalid_argument("This operation needs a grey or colour picture of 8 bits per channel");
    const bool rotation = std::holds_alternative<Rotation>(adjustment);
    changePicture(rotation ? QStringLiteral("Rotating the picture...") : QStringLiteral("Applying the filter..."),
                  [adjustment, format, rotation](Bitmap& picture, const Bitmap& before) {
                      picture.convertToPixelFormat(format);
                      const SourcePlanes source(picture, before);
                      if (rotation)
                          applyReshaping(std::get<Rotation>(adjustment), picture, source.planes);
                      else
                          applyInPlace(adjustment, picture, source.planes);
                  });
}

bool PictureProcessor::showPreviews(PreviewPageSet pages, bool resizable, int width, int height, int left, int top)
{
    const Bitmap& picture = host_.currentPicture();
    if (picture.isEmpty())
        return false;
    QWidget* parent = host_.dialogParent();
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const double ratio = parent ? parent->devicePixelRatioF() : screen ? screen->devicePixelRatio() : 1.0;
    PreviewDialog dialog(makePreviewSource(picture, previewBound(ratio)), pages, previewOptions_, parent);
    dialog.setResizable(resizable);
    dialog.setGeometry(dialogGeometry(dialog.designedSize(), width, height, left, top, parent));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    previewOptions_ = dialog.options();
    apply(dialog.adjustment());
    return true;
}

bool PictureProcessor::undo()
{
    while (!history_.isEmpty()) {
        Bitmap* picture = host_.pictureOf(history_.newestOwner());
        if (!picture) {
            history_.dropNewest();
            continue;
        }
        history_.restoreNewest(*picture);
        host_.pictureChanged();
        return true;
    }
    return false;
}

} // namespace quill
