#pragma once

#include "filters/PicturePlanes.h"

#include <QImage>
#include <QWidget>

namespace quill {

// Shows one picture scaled into the pane (never enlarged past one device pixel per pixel of the
// preview copy), centred, over a checkerboard where it is transparent, or a message instead of the
// picture.
class PreviewPane : public QWidget {
    Q_OBJECT

  public:
    explicit PreviewPane(QWidget* parent = nullptr);

    void setPicture(const PicturePlanes& planes);
    void setMessage(const QString& message);
    // With a reference size the picture is drawn at the scale that fits the reference into the
    // pane instead of at the scale that fits the picture itself (an invalid size: the latter).
    void setReferenceSize(QSize size);

    const QImage& image() const { return image_; }

    QSize sizeHint() const override { return {320, 240}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    QString message_;
    QSize referenceSize_;
};

// The picture as the toolkit draws it: Format_BGR888 or Format_Grayscale8, or Format_ARGB32 with
// the alpha plane.
QImage toImage(const PicturePlanes& planes);

} // namespace quill
