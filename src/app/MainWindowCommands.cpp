#include "app/MainWindow.h"

#include "app/BackgroundTask.h"
#include "app/ButtonMnemonics.h"
#include "app/MergedSaveDialog.h"
#include "app/PictureClipboard.h"
#include "app/PictureIO.h"
#include "document/Document.h"
#include "document/EditHistory.h"
#include "document/Flatten.h"
#include "document/StackFile.h"
#include "formats/picture/PictureFile.h"
#include "layers/Layer.h"
#include "pixels/Bitmap.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <memory>
#include <stdexcept>
#include <utility>

// "&File" and "&Edit" commands other than "&Exit".
namespace quill {

namespace {

// Stack files are compressed: about this many bytes of layers come from one byte of file.
constexpr qint64 stackFileExpansion = 4;

qint64 stackBytes(const LayerView& view)
{
    qint64 bytes = 0;
    for (int i = 0; i < view.stack().count(); ++i) {
        const Bitmap& picture = view.stack().at(i).getBitmap();
        bytes += qint64(picture.getRowLen()) * picture.getHeight();
    }
    return bytes;
}

// A copy of every layer, settings and pixels, and of the canvas, that a worker can save while the
// stack changes: the user data block is shared (never written in place) and stays alive with the
// copy.
std::shared_ptr<const LayerStack> copyOfStack(const LayerStack& stack)
{
    auto copy = std::make_shared<LayerStack>();
    copy->reserve(stack.size());
    for (const LayerStack::Entry& layer : stack) {
        auto entry = std::make_unique<Layer>();
        static_cast<LayerSettings&>(*entry) = *layer;
        entry->getBitmap().assign(layer->getBitmap());
        copy->push_back(std::move(entry));
    }
    copy->setCanvas(stack.canvas());
    return copy;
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
    QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), question,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setDefaultButton(QMessageBox::Yes);
    giveButtonsMnemonics(box);
    const int answer = box.exec();
    if (answer != QMessageBox::Yes && answer != QMessageBox::No)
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

// Large files are read in the background into a stack of their own; the window's stack is
// replaced only once the whole file is read, so a cancelled load leaves it as it was.
OpenedStack MainWindow::readStackWithBusyCursor(const QString& path)
{
    auto bottom = std::make_shared<Layer>();
    static_cast<LayerSettings&>(*bottom) = layerView().stack().at(0);
    auto opened = std::make_shared<OpenedStack>();
    runLongWork(this, QStringLiteral("Loading \"%1\"...").arg(QFileInfo(path).fileName()),
                QFileInfo(path).size() * stackFileExpansion,
                [opened, bottom, path] { *opened = openStackFile(path, bottom.get()); });
    return std::move(*opened);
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

// Pictures become new layers without the question "Open" asks.
void MainWindow::openAsLayerClick()
{
    const QString path = pictureIO().executeOpenDialog({}, {}, false, 1, {});
    if (!path.isEmpty())
        openPaths({path});
}

void MainWindow::tellComposedGroups(const QString& path, const std::vector<std::string>& groups)
{
    if (groups.empty())
        return;
    QStringList names;
    for (const std::string& name : groups)
        names << QStringLiteral("\"%1\"").arg(QString::fromStdString(name));
    QMessageBox::information(this, QApplication::applicationDisplayName(),
                             QStringLiteral("\"%1\" has groups whose layers are composed on their own (%2). "
                                            "This program has no groups: each became one layer holding its "
                                            "composed picture.")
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
    const LayerStack& stack = layerView().stack();
    const qint64 bytes = stackBytes(layerView());
    const QString label =
        QStringLiteral("Saving %1 layers to \"%2\"...").arg(stack.count()).arg(QFileInfo(path).fileName());
    if (bytes <= backgroundWorkBytes()) {
        saveStackFile(stack, path);
        return;
    }
    // The worker saves a copy: the user may go on once a save is cancelled while it still runs.
    writeFileInBackground(this, label, bytes, path,
                          [copy = copyOfStack(stack)](const QString& target) { saveStackFile(*copy, target); });
}

// The picture is merged once the file and the choice of hidden layers are known.
void MainWindow::saveMergedLayersClick()
{
    auto merged = std::make_shared<std::unique_ptr<Bitmap>>(std::make_unique<Bitmap>());
    PictureIO io([merged]() -> Bitmap& { return **merged; }, {}, this);
    io.setSimplifiedOptionDialogs(false);
    const MergedSaveChoice choice = askMergedSave(io);
    if (choice.path.isEmpty())
        return;
    const LayerStack& stack = layerView().stack();
    const qint64 bytes = stackBytes(layerView());
    if (bytes <= backgroundWorkBytes()) {
        *merged = flattenLayers(stack, choice.hidden);
    } else {
        runLongWork(this, QStringLiteral("Merging %1 layers...").arg(stack.count()), bytes,
                    [merged, copy = copyOfStack(stack), hidden = choice.hidden] {
                        *merged = flattenLayers(*copy, hidden);
                    });
    }
    // The coverage goes along as alpha where the chosen format holds it, else onto black.
    if (!pictureKeepsAlpha(choice.path, PictureIO::saveOptions()))
        flattenOntoBlack(**merged);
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
