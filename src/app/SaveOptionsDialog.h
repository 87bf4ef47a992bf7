#pragma once

#include "formats/picture/PictureSaveOptions.h"

#include <QDialog>

class QFormLayout;

#include <functional>
#include <vector>

namespace quill {

// The option dialog of one picture format, shown after the save dialog: JPEG quality and
// progressive, PNG compression level, TIFF compression, WebP quality or lossless, GIF
// transparency. The options change only on OK.
class SaveOptionsDialog : public QDialog {
    Q_OBJECT

  public:
    // Whether the format of this file type has options to ask for.
    static bool hasOptions(const QString& type);

    SaveOptionsDialog(const QString& type, const PictureSaveOptions& options, QWidget* parent = nullptr);

    // The options as the controls show them.
    PictureSaveOptions options() const;

  private:
    void addJpegControls();
    void addPngControls();
    void addTiffControls();
    void addWebpControls();
    void addGifControls();

    PictureSaveOptions options_;
    // Each control writes its value into the options when asked.
    std::vector<std::function<void(PictureSaveOptions&)>> readers_;
    QFormLayout* form_;
};

} // namespace quill
