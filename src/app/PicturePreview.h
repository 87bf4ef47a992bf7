#pragma once

#include <QWidget>

class QLabel;

namespace quill {

// The preview beside a picture open dialog's file list: a thumbnail of the selected file scaled to
// fit, with its size in pixels and its format below. Files that are not pictures show nothing.
class PicturePreview : public QWidget {
    Q_OBJECT

  public:
    static constexpr int thumbnailSide = 200;

    explicit PicturePreview(QWidget* parent = nullptr);

    void showFile(const QString& path);
    QString caption() const;
    bool hasThumbnail() const;

  private:
    QLabel* thumbnail_;
    QLabel* caption_;
};

} // namespace quill
