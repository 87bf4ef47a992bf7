/*
 * Fills the two labels of an open dialog's preview from the file at a given path. showFile reads
 * the header for size and format, writes the caption, and decodes a reduced image for the
 * thumbnail only when the picture is small enough. caption() and hasThumbnail() report what is
 * shown.
 */
#include "app/PicturePreview.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

namespace quill {

namespace {

// Above this many pixels the preview shows the size only: decoding a huge file at each click in
// the list would stall the dialog.
constexpr qint64 maxPreviewPixels = 40'000'000;

} // namespace

PicturePreview::PicturePreview(QWidget* parent)
    : QWidget(parent), thumbnail_(new QLabel(this)), caption_(new QLabel(this))
{
    thumbnail_->setFixedSize(thumbnailSide, thumbnailSide);
    thumbnail_->setAlignment(Qt::AlignCenter);
    thumbnail_->setFrameShape(QFrame::StyledPanel);
    caption_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(thumbnail_);
    layout->addWidget(caption_);
    layout->addStretch();
}

void PicturePreview::showFile(const QString& path)
{
    // Both labels are cleared first, so a folder, a missing file or an unreadable one leaves the
    // preview empty instead of still showing the previous file.
    thumbnail_->clear();
    caption_->clear();
    if (!QFileInfo(path).isFile())
        return;
    QImageReader reader(path);
    const QSize size = reader.size();
    if (!reader.canRead() || !size.isValid())
        return;
    caption_->setText(QStringLiteral("%1 × %2\n%3").arg(size.width()).arg(size.height()).arg(
        QString::fromLatin1(reader.format()).toUpper()));
    if (qint64(size.width()) * size.height() > maxPreviewPixels)
        return;
    const QSize scaled = size.scaled(thumbnailSide, thumbnailSide, Qt::KeepAspectRatio);
    // Only larger pictures are shrunk: 4000 × 3000 is read as 200 × 150, while 150 × 100 is read
    // at its own size and never enlarged.
    reader.setScaledSize(size.width() > thumbnailSide || size.height() > thumbnailSide ? scaled : size);
    const QImage image = reader.read();
    if (!image.isNull())
        thumbnail_->setPixmap(QPixmap::fromImage(image));
}

QString PicturePreview::caption() const
{
    return caption_->text();
}

bool PicturePreview::hasThumbnail() const
{
    return !thumbnail_->pixmap().isNull();
}

} // namespace quill
