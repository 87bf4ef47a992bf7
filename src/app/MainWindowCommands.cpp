#include "app/MainWindow.h"

#include "app/BackgroundTask.h"
#include "app/MergedSaveDialog.h"
#include "app/PictureClipboard.h"
#include "app/PictureIO.h"
#include "document/Document.h"
#include "document/EditHistory.h"
#include "document/Flatten.h"
#include "document/StackFile.h"
#include "formats/picture/PictureFile.h"
#include "pixels/Bitmap.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScopeGuard>

#include <stdexcept>

// "&File" and "&Edit" commands other than "&Exit".
namespace quill {

namespace {

// Layers files of more layers or bytes than this are saved behind a progress dialog.
constexpr int progressLayerCount = 16;

qint64 stackBytes(const LayerView& view)
{
    qint64 bytes = 0;
    for (int i = 0; i < view.stack().count(); ++i) {
        const Bitmap& picture = view.stack().at(i).getBitmap();
        bytes += qint64(picture.getRowLen()) * picture.getHeight();
    }
    return bytes;
}

} // namespace

PictureIO& MainWindow::pictureIO()
{
    if (!pictureIO_) {
        pictureIO_ = std::make_unique<PictureIO>(
            [this]() -> Bitmap& { return layerView().getWorkBitmap(); },
            [this] { layerView().pictureChanged(); },
            this);
    }
    return *pictureIO_;
}

std::optional<bool> MainWindow::askYesNoCancel(const QString& question)
{
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, QApplication::applicationDisplayName(), question,
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel)
        return std::nullopt;
    return answer == QMessageBox::Yes;
}

QString MainWindow::executeLayersDialog(bool save)
{
    QFileDialog dialog(this, save ? QStringLiteral("Save all layers") : QStringLiteral("Load all layers"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QString layersFilter = QStringLiteral("Layers (*.lyr)");
    const QString openRasterFilter = QStringLiteral("OpenRaster (*.ora)");
    dialog.setNameFilters(save ? QStringList{layersFilter, openRasterFilter}
                               : QStringList{QStringLiteral("Layered pictures (*.lyr *.ora)"), layersFilter,
                                             openRasterFilter});
    dialog.setDefaultSuffix(QStringLiteral("lyr"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, openRasterFilter](const QString& filter) {
        dialog.setDefaultSuffix(filter == openRasterFilter ? QStringLiteral("ora") : QStringLiteral("lyr"));
    });
    dialog.setDirectory(lastDialogFolder());
    if (save && !document_->filePath().isEmpty())
        dialog.selectFile(document_->filePath());
    return execFileDialog(dialog);
}

// A picture goes into the current layer (or a new one); a stack (OpenRaster or layers file) replaces the
// whole stack and becomes the document's file, after the unsaved-changes question. Several files
// chosen at once: the first as one alone, the others as new layers, as a drop opens them. All of it
// is one step.
void MainWindow::openClick()
{
    // A layer added here stays even when the dialog is cancelled or the file cannot be read.
    history_->record(QStringLiteral("Open"), [this] {
        LayerView& view = layerView();
        const bool intoEmptyStack = view.stack().count() == 1 && view.getIsEmpty();
        if (!view.getIsEmpty()) {
            // Dismissing the question cancels the command rather than choosing a file for the
            // current layer.
            const std::optional<bool> addLayer = askYesNoCancel(QStringLiteral("Add a layer?"));
            if (!addLayer)
                return;
            if (*addLayer)
                view.layersAdd();
        }
        const QStringList paths = pictureIO().executeOpenFilesDialog(QStringLiteral("OpenRaster stacks (*.ora)"));
        if (paths.isEmpty())
            return;
        if (intoEmptyStack) {
            openPaths(paths);
            return;
        }
        const QString& path = paths.constFirst();
        if (isStackFile(path)) {
            if (!maybeSaveChanges(QStringLiteral("opening \"%1\"").arg(QFileInfo(path).fileName())))
                return;
            loadStack(path);
        } else {
            history_->keepPicture(view.stack().currentLayer());
            pictureIO().loadFromFile(path);
            rememberRecentFile(path);
        }
        openPaths(paths.mid(1));
    });
}

OpenedStack MainWindow::readStackWithBusyCursor(const QString& path)
{
    const BusyCursor busy(QFileInfo(path).size());
    return openStackFile(path, &layerView().stack().at(0));
}

void MainWindow::tellUnknownBlendModes(const QString& path, const std::vector<std::string>& compositeOps)
{
    if (compositeOps.empty())
        return;
    QStringList names;
    for (const std::string& name : compositeOps)
        names << QString::fromStdString(name);
    QMessageBox::information(this, QApplication::applicationDisplayName(),
                             QStringLiteral("\"%1\" uses blend modes this program does not have (%2); those layers "
                                            "are shown as Normal.")
                                 .arg(QFileInfo(path).fileName(), names.join(QStringLiteral(", "))));
}

void MainWindow::saveClick()
{
    pictureIO().setSimplifiedOptionDialogs(false);
    pictureIO().saveToFile(pictureIO().executeSaveDialog({}, {}, false, 1, {}));
}

void MainWindow::loadAllLayersClick()
{
    if (!maybeSaveChanges(QStringLiteral("loading other layers")))
        return;
    const QString path = executeLayersDialog(false);
    if (path.isEmpty())
        return;
    loadStack(path);
}

// "Save all layers" writes to the stack's own file and asks only when it has none; "Save all
// layers as..." always asks.
void MainWindow::saveAllLayersClick()
{
    saveDocument(false);
}

void MainWindow::saveAllLayersAsClick()
{
    saveDocument(true);
}

void MainWindow::saveLayersWithProgress(const QString& path)
{
    LayerView& view = layerView();
    const qint64 bytes = stackBytes(view);
    const auto save = [&view, &path] { saveStackFile(view.stack(), path); };
    if (view.stack().count() < progressLayerCount && bytes <= BusyCursor::noticeableBytes) {
        save();
        return;
    }
    // The window keeps showing its last picture while the layers are written; no composition
    // reads them at the same time.
    view.lockPaint();
    const auto unlock = qScopeGuard([&view] { view.unLockPaint(); });
    runWithProgress(this,
                    QStringLiteral("Saving %1 layers to \"%2\"...")
                        .arg(view.stack().count())
                        .arg(QFileInfo(path).fileName()),
                    save);
}

// The picture is merged once the file and the choice of hidden layers are known.
void MainWindow::saveMergedLayersClick()
{
    std::unique_ptr<Bitmap> merged = std::make_unique<Bitmap>();
    PictureIO io([&merged]() -> Bitmap& { return *merged; }, {}, this);
    io.setSimplifiedOptionDialogs(false);
    const MergedSaveChoice choice = askMergedSave(io);
    if (choice.path.isEmpty())
        return;
    merged = [&] {
        const BusyCursor busy(stackBytes(layerView()));
        return flattenLayers(layerView().stack(), choice.hidden);
    }();
    // The coverage goes along as alpha where the chosen format holds it, else onto black.
    if (!pictureKeepsAlpha(choice.path, PictureIO::saveOptions()))
        flattenOntoBlack(*merged);
    io.saveToFile(choice.path);
}

void MainWindow::copyClick()
{
    copyPictureToClipboard(layerView().getWorkBitmap());
}

void MainWindow::pasteClick()
{
    history_->record(QStringLiteral("Paste"), [this] {
        history_->keepPicture(layerView().stack().currentLayer());
        if (pastePictureFromClipboard(layerView().getWorkBitmap()))
            layerView().pictureChanged();
    });
}

} // namespace quill
