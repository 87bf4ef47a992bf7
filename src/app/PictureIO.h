#pragma once

#include "formats/picture/PictureSaveOptions.h"

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;
class QWidget;

namespace quill {

class Bitmap;

// The picture I/O component: the picture open and save dialogs and the reading and writing of
// the picture it is attached to (a view's current layer, or any picture). The last folder used
// and the format options chosen are remembered while the program runs, by every such component.
class PictureIO {
  public:
    using PictureAccess = std::function<Bitmap&()>;
    using ChangeHandler = std::function<void()>;

    // `picture` gives the picture to read into and write from at the time of each call;
    // `changed` runs after a load replaced it. Dialogs are shown over `dialogParent`.
    PictureIO(PictureAccess picture, ChangeHandler changed, QWidget* dialogParent = nullptr);

    // Without simplified option dialogs, the save dialog is followed by the chosen format's
    // option dialog.
    bool getSimplifiedOptionDialogs() const { return simplifiedOptionDialogs_; }
    void setSimplifiedOptionDialogs(bool value) { simplifiedOptionDialogs_ = value; }
    // Loads keep the pixel format the file holds instead of making pictures 24-bit.
    bool getNativePixelFormat() const { return nativePixelFormat_; }
    void setNativePixelFormat(bool value) { nativePixelFormat_ = value; }
    // Runs on each open or save dialog once it is set up, to add controls of the caller's.
    void setDialogExtension(std::function<void(QFileDialog&)> extend) { extendDialog_ = std::move(extend); }
    // Whether the last load or save failed.
    bool getAborting() const { return aborting_; }

    // The options the next save writes with, shared by every component while the program runs.
    static PictureSaveOptions& saveOptions();

    // The picture open and save dialogs: the chosen path, or an empty text on Cancel. An empty
    // initial folder means the last folder used; filterIndex counts from 1; extraFilters are
    // further name filters separated by ";;". The open dialog shows a preview of the selected
    // file; the save dialog adds the extension of the chosen type when the name has none, then
    // shows that format's option dialog (Cancel there cancels the save).
    QString executeOpenDialog(const QString& initialFolder, const QString& initialFile, bool alwaysAnimate,
                              int filterIndex, const QString& extraFilters);
    // The open dialog choosing one file or several: the chosen paths, none on Cancel.
    QStringList executeOpenFilesDialog(const QString& extraFilters);
    QString executeSaveDialog(const QString& initialFolder, const QString& initialFile, bool alwaysAnimate,
                              int filterIndex, const QString& extraFilters);

    // Reads the file (format by extension, else by content) into the picture, replacing its
    // pixels, size and alpha plane, then runs the change handler. Pictures become 24-bit with
    // their alpha as the alpha plane, 1-bit pictures stay 1-bit. An empty path does nothing. A
    // file that cannot be read leaves the picture as it was and throws FileError.
    void loadFromFile(const QString& path);
    // Writes the picture in the format of the path's extension with the current options. An
    // empty path does nothing. A failure leaves an existing file as it was and throws
    // FileError.
    void saveToFile(const QString& path);

  private:
    bool askSaveOptions(const QString& path);

    PictureAccess picture_;
    ChangeHandler changed_;
    QWidget* dialogParent_;
    bool simplifiedOptionDialogs_ = true;
    bool nativePixelFormat_ = false;
    bool aborting_ = false;
    std::function<void(QFileDialog&)> extendDialog_;
};

// Shows a wait cursor while it lives when `bytes` is more than a user would wait for unnoticed.
class BusyCursor {
  public:
    static constexpr qint64 noticeableBytes = 50'000'000;
    explicit BusyCursor(qint64 bytes);
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    bool shown_;
};

// The folder the picture and layers dialogs start in: the last one used while the program runs,
// at first the user's pictures folder (or home).
QString lastDialogFolder();
void rememberDialogFolder(const QString& chosenPath);

// Shows a file dialog and gives the chosen path (its folder remembered), or an empty text on Cancel.
QString execFileDialog(QFileDialog& dialog);

} // namespace quill
