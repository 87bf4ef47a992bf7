/*
 * Runs the toolkit's file dialogs for opening and saving pictures, and moves a picture between
 * files and the Bitmap reached through a PictureAccess. All the dialogs share a folder memory that
 * lasts for the process, a filter list that callers can extend, and an optional extension hook;
 * the open dialogs also get a preview beside the list. Saving may first ask for type options,
 * which are held in one process-wide set. Loading and saving hand large pictures to background
 * work and set aborting_ while it runs; a finished load then calls the change handler.
 */
#include "app/PictureIO.h"

#include "app/BackgroundTask.h"
#include "app/PicturePreview.h"
#include "app/SaveOptionsDialog.h"
#include "formats/picture/PictureFile.h"
#include "formats/picture/PictureFormats.h"
#include "pixels/Bitmap.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>

#include <memory>

namespace quill {

namespace {

// Picture files are mostly compressed: about this many bytes of picture come from one byte of file.
constexpr qint64 pictureFileExpansion = 4;

QString& folderMemory()
{
    // A function-local static, so the folder is shared by every PictureIO and starts empty,
    // meaning no folder has been chosen yet.
    static QString folder;
    return folder;
}

QStringList withExtraFilters(QStringList filters, const QString& extraFilters)
{
    // Caller filters arrive as one string separated by ";;" and are appended after the program's
    // own; empty pieces are dropped, so "a;;;;b" adds two filters.
    if (!extraFilters.isEmpty())
        filters << extraFilters.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    return filters;
}

void prepareDialog(QFileDialog& dialog, const QString& initialFolder, const QString& initialFile,
                   const QStringList& filters, int filterIndex)
{
    // The toolkit's own dialog, so that the preview can sit beside the list on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(initialFolder.isEmpty() ? lastDialogFolder() : initialFolder);
    dialog.setNameFilters(filters);
    // filterIndex counts from 1: with three filters, 2 selects the second, while 0 or 4 leaves the
    // dialog's default filter.
    if (filterIndex >= 1 && filterIndex <= filters.size())
        dialog.selectNameFilter(filters[filterIndex - 1]);
    if (!initialFile.isEmpty())
        dialog.selectFile(initialFile);
}

void addPreview(QFileDialog& dialog)
{
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return;
    auto* preview = new PicturePreview(&dialog);
    preview->setObjectName(QStringLiteral("picturePreview"));
    // The preview takes a new column on the right that spans every existing row; a dialog whose
    // layout is not a grid gets no preview.
    grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, &PicturePreview::showFile);
}

// The chosen name with the extension of the chosen type when it has none.
QString withSuffix(const QString& path, const QString& filter)
{
    // A name that already has any suffix keeps it, whatever filter was chosen, so photo.png stays
    // photo.png.
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    const QString suffix = filterSuffix(filter);
    return suffix.isEmpty() ? path : path + QLatin1Char('.') + suffix;
}

} // namespace

QString lastDialogFolder()
{
    if (!folderMemory().isEmpty())
        return folderMemory();
    // With no folder remembered, the user's pictures folder is used if it exists, otherwise the
    // home folder.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

void rememberDialogFolder(const QString& chosenPath)
{
    if (!chosenPath.isEmpty())
        folderMemory() = QFileInfo(chosenPath).absolutePath();
}

QString execFileDialog(QFileDialog& dialog)
{
    // Only the first selected file counts. An accepted dialog with no selection reads as
    // cancelled, and only a chosen path updates the folder memory.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    rememberDialogFolder(path);
    return path;
}

// The wait cursor appears only above noticeableBytes and only under a QApplication. The destructor
// restores it only when it was set, so each set is matched by one restore.
BusyCursor::BusyCursor(qint64 bytes) : shown_(bytes > noticeableBytes && qobject_cast<QApplication*>(qApp))
{
    if (shown_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor()
{
    if (shown_)
        QApplication::restoreOverrideCursor();
}

PictureIO::PictureIO(PictureAccess picture, ChangeHandler changed, QWidget* dialogParent)
    : picture_(std::move(picture)), changed_(std::move(changed)), dialogParent_(dialogParent)
{
}

PictureSaveOptions& PictureIO::saveOptions()
{
    // One set of save options serves the whole process, so options chosen for one save become the
    // defaults of the next save from any PictureIO.
    static PictureSaveOptions options;
    return options;
}

QString PictureIO::executeOpenDialog(const QString& initialFolder, const QString& initialFile, bool,
                                     int filterIndex, const QString& extraFilters)
{
    QFileDialog dialog(dialogParent_, QStringLiteral("Open picture"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    prepareDialog(dialog, initialFolder, initialFile, withExtraFilters(pictureOpenFilters(), extraFilters),
                  filterIndex);
    addPreview(dialog);
    if (extendDialog_)
        extendDialog_(dialog);
    return execFileDialog(dialog);
}

QStringList PictureIO::executeOpenFilesDialog(const QString& extraFilters)
{
    QFileDialog dialog(dialogParent_, QStringLiteral("Open pictures"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    prepareDialog(dialog, {}, {}, withExtraFilters(pictureOpenFilters(), extraFilters), 1);
    addPreview(dialog);
    if (extendDialog_)
        extendDialog_(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList paths = dialog.selectedFiles();
    // With several files chosen, the folder is remembered from the first of them.
    if (!paths.isEmpty())
        rememberDialogFolder(paths.constFirst());
    return paths;
}

QString PictureIO::executeSaveDialog(const QString& initialFolder, const QString& initialFile, bool,
                                     int filterIndex, const QString& extraFilters)
{
    QFileDialog dialog(dialogParent_, QStringLiteral("Save picture"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    prepareDialog(dialog, initialFolder, initialFile, withExtraFilters(pictureSaveFilters(), extraFilters),
                  filterIndex);
    if (extendDialog_)
        extendDialog_(dialog);
    const QString chosen = execFileDialog(dialog);
    if (chosen.isEmpty())
        return {};
    // The suffix is added before options are asked, so the options dialog sees the type the file
    // will really have.
    const QString path = withSuffix(chosen, dialog.selectedNameFilter());
    // With simplified option dialogs, no options are asked and the stored ones are used as they
    // are.
    if (!simplifiedOptionDialogs_ && !askSaveOptions(path))
        return {};
    return path;
}

bool PictureIO::askSaveOptions(const QString& path)
{
    const QString type = QFileInfo(path).suffix();
    // A type with no options passes straight through. A cancelled options dialog cancels the whole
    // save, and accepted options replace the stored ones.
    if (!SaveOptionsDialog::hasOptions(type))
        return true;
    SaveOptionsDialog dialog(type, saveOptions(), dialogParent_);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    saveOptions() = dialog.options();
    return true;
}

void PictureIO::loadFromFile(const QString& path)
{
    if (path.isEmpty())
        return;
    aborting_ = true;
    // Read into a picture of its own, in the background when large: the picture attached is
    // replaced only once the file is read whole.
    auto loaded = std::make_shared<Bitmap>();
    runLongWork(dialogParent_, QStringLiteral("Loading \"%1\"...").arg(QFileInfo(path).fileName()),
                QFileInfo(path).size() * pictureFileExpansion, [loaded, path, native = nativePixelFormat_] {
                    loadPicture(path, *loaded);
                    const PixelFormat format = loaded->getPixelFormat();
                    // Without native pixel formats, anything other than 24-bit colour or 1-bit
                    // black and white is converted to 24-bit inside the worker.
                    if (!native && format != PixelFormat::Rgb24 && format != PixelFormat::Gray1)
                        loaded->convertToPixelFormat(PixelFormat::Rgb24);
                });
    picture_().assign(*loaded);
    aborting_ = false;
    if (changed_)
        changed_();
}

void PictureIO::saveToFile(const QString& path)
{
    if (path.isEmpty())
        return;
    const Bitmap& picture = picture_();
    // A non-empty loss text tells what the chosen type cannot keep. Save is the default answer;
    // Cancel returns without writing anything.
    const std::string loss = pictureSaveLoss(picture, path);
    if (!loss.empty() &&
        QMessageBox::question(dialogParent_, QApplication::applicationDisplayName(),
                              QString::fromStdString(loss) + QStringLiteral("\n\nSave anyway?"),
                              QMessageBox::Save | QMessageBox::Cancel, QMessageBox::Save) != QMessageBox::Save)
        return;
    aborting_ = true;
    // The size counts raw pixel rows: a row length of 3000 bytes over 2000 rows gives 6,000,000
    // bytes, compared against backgroundWorkBytes.
    const qint64 bytes = qint64(picture.getRowLen()) * picture.getHeight();
    if (bytes <= backgroundWorkBytes()) {
        savePicture(picture, path, saveOptions());
    } else {
        // The worker writes a copy, which stays whole while the picture changes after a Cancel.
        auto copy = std::make_shared<Bitmap>();
        copy->assign(picture);
        writeFileInBackground(dialogParent_,
                              QStringLiteral("Saving \"%1\"...").arg(QFileInfo(path).fileName()), bytes, path,
                              [copy, options = saveOptions()](const QString& target) {
                                  savePicture(*copy, target, options);
                              });
    }
    aborting_ = false;
}

} // namespace quill
