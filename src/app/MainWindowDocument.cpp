#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/BackgroundTask.h"
#include "app/ButtonMnemonics.h"
#include "app/PictureIO.h"
#include "app/RecentFiles.h"
#include "app/ViewNavigation.h"
#include "app/ViewZoom.h"
#include "document/Document.h"
#include "document/EditHistory.h"
#include "document/StackFile.h"
#include "layers/Layer.h"
#include "pixels/Bitmap.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

// The stack as a document (file, unsaved changes, recovery copies), the recent files, opening
// files from the command line and by drag and drop, the status bar and the view's zoom commands.
namespace quill {

namespace {

QStringList localFiles(const QMimeData& data)
{
    QStringList files;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

// A recent file's menu text: its number as the mnemonic, then the path, shortened in the middle.
QString recentFileText(int number, const QString& path, const QFontMetrics& metrics)
{
    const QString shown = metrics.elidedText(QDir::toNativeSeparators(path), Qt::ElideMiddle, 480);
    return QStringLiteral("&%1 %2").arg(number).arg(
        QString(shown).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

} // namespace

void MainWindow::setUpDocument()
{
    document_ = new Document(this);
    history_->followDocument(*document_);
    connect(document_, &Document::modifiedChanged, this, &QWidget::setWindowModified);
    connect(document_, &Document::filePathChanged, this, &MainWindow::updateWindowTitle);
    updateWindowTitle();

    recovery_ = std::make_unique<CrashRecovery>(*document_, [this] { return stackSnapshot(); });
    connect(recovery_.get(), &CrashRecovery::copyFailed, this, [this](const QString& message) {
        statusBar()->showMessage(QStringLiteral("The recovery copy could not be written: ") + message);
    });

    layerView_->setBitmapChangeHandler([this] { refreshStatusBar(); });
    layerView_->setViewChangeHandler([this](ViewChange change) {
        if (change != ViewChange::Zoom)
            return;
        // The zoom slider follows zooms made by keys and wheel; setting it must not zoom again.
        const QSignalBlocker quiet(sliderZoom);
        sliderZoom->setValue(qRound(layerView().geometry().getZoomX()));
        refreshStatusBar();
    });

    navigation_ = new ViewNavigation(*layerView_);
    connect(navigation_, &ViewNavigation::pointerMoved, this, [this](QPoint at) {
        statusPointer_->setText(QStringLiteral("%1, %2").arg(at.x()).arg(at.y()));
    });
    connect(navigation_, &ViewNavigation::pointerLeft, this, [this] { statusPointer_->clear(); });
    connect(navigation_, &ViewNavigation::zoomRequested, this, [this](double zoom, QPoint anchor) {
        Application::runGuarded([&] { setViewZoom(zoom, anchor); });
    });
    // A drag that moves or resizes a layer is one step from the press to the release.
    connect(navigation_, &ViewNavigation::leftPressing, history_, &EditHistory::notePress);

    buildStatusBar();
    setAcceptDrops(true);
}

void MainWindow::updateWindowTitle()
{
    setWindowTitle(
        QStringLiteral("%1[*] - %2").arg(document_->displayName(), QApplication::applicationDisplayName()));
}

// --- Status bar ----------------------------------------------------------------------------------

void MainWindow::buildStatusBar()
{
    const auto addField = [this](const char* name, int minimumWidth) {
        auto* label = new QLabel(statusBar());
        label->setObjectName(QLatin1String(name));
        label->setMinimumWidth(minimumWidth);
        statusBar()->addPermanentWidget(label);
        return label;
    };
    statusPointer_ = addField("statusPointer", 90);
    statusSize_ = addField("statusSize", 90);
    statusZoom_ = addField("statusZoom", 60);
    statusLayer_ = addField("statusLayer", 120);
    refreshStatusBar();
}

void MainWindow::refreshStatusBar()
{
    const LayerView& view = layerView();
    statusZoom_->setText(
        QLocale().toString(view.geometry().getZoomX(), 'f',
                           view.geometry().getZoomX() == std::floor(view.geometry().getZoomX()) ? 0 : 1) +
        QStringLiteral(" %"));
    statusSize_->setText(QStringLiteral("%1 × %2")
                             .arg(view.geometry().getPictureWidth())
                             .arg(view.geometry().getPictureHeight()));
    const Layer& layer = view.stack().currentLayer();
    QString current = QStringLiteral("Layer %1").arg(view.stack().current());
    if (!layer.name.empty())
        current += QStringLiteral(" \"%1\"").arg(QString::fromStdString(layer.name));
    statusLayer_->setText(current);
}

// --- View zoom --------------------------------------------------------------------------------------

void MainWindow::setViewZoom(double zoom, std::optional<QPoint> anchor)
{
    LayerView& view = layerView();
    if (anchor)
        zoomAround(view, zoom, *anchor);
    else
        view.setZoom(std::clamp(zoom, minZoom, maxZoom));
}

void MainWindow::zoomInClick()
{
    setViewZoom(zoomInStep(layerView().geometry().getZoomX()));
}

void MainWindow::zoomOutClick()
{
    setViewZoom(zoomOutStep(layerView().geometry().getZoomX()));
}

// The whole control counts: a picture that fits needs no scroll bars.
void MainWindow::zoomFitClick()
{
    const LayerView& view = layerView();
    setViewZoom(fitZoom(QSize(view.geometry().getPictureWidth(), view.geometry().getPictureHeight()),
                        QSize(view.geometry().getOuterWidth(), view.geometry().getOuterHeight())));
}

void MainWindow::zoomActualSizeClick()
{
    setViewZoom(100.0);
}

// --- Changes ------------------------------------------------------------------------------------------

// A drag that moved or resized a layer is a step of the history; a click that only picked it is not.
void MainWindow::documentLayerNotify(LayerEvent event)
{
    if (event != LayerEvent::Moved && event != LayerEvent::Resized)
        return;
    history_->finishDrag(event == LayerEvent::Moved ? QStringLiteral("Move Layer") : QStringLiteral("Resize Layer"));
    refreshStatusBar();
}

// Deep copies: the worker writing the recovery copy must not share a picture the user edits.
CrashRecovery::Snapshot MainWindow::stackSnapshot() const
{
    const LayerView& view = layerView_->view();
    CrashRecovery::Snapshot copies;
    copies.reserve(std::size_t(view.stack().count()));
    for (int i = 0; i < view.stack().count(); ++i) {
        const Layer& layer = view.stack().at(i);
        auto copy = std::make_unique<Layer>(nullptr);
        copy->assign(layer);
        if (layer.userData && layer.userDataLength > 0) {
            copy->allocateUserData(layer.userDataLength);
            std::memcpy(copy->userData.get(), layer.userData.get(), std::size_t(layer.userDataLength));
        }
        copies.push_back(std::move(copy));
    }
    copies.setCanvas(view.stack().canvas());
    return copies;
}

// --- Saving and the unsaved-changes question --------------------------------------------------------

bool MainWindow::maybeSaveChanges(const QString& beforeWhat)
{
    if (!document_->isModified())
        return true;
    QMessageBox box(
        QMessageBox::Warning, QApplication::applicationDisplayName(),
        QStringLiteral("Save the changes to \"%1\" before %2?").arg(document_->displayName(), beforeWhat),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("unsavedChangesBox"));
    box.setInformativeText(QStringLiteral("The changes are lost if they are not saved."));
    box.setDefaultButton(QMessageBox::Save);
    giveButtonsMnemonics(box);
    switch (box.exec()) {
    case QMessageBox::Save:
        return saveDocument(false);
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

// Saves to the document's file, or to one the user chooses when it has none or `askForFile`.
// False when the user cancelled the dialog; a failed save throws and leaves the document as it was.
bool MainWindow::saveDocument(bool askForFile)
{
    QString path = document_->filePath();
    if (askForFile || path.isEmpty()) {
        path = executeLayersDialog(true);
        if (path.isEmpty())
            return false;
    }
    saveLayersWithProgress(path);
    document_->setClean(path);
    rememberRecentFile(path);
    return true;
}

// Back to the stack the view starts with: one empty, frameless, locked layer. Undo brings the
// former stack back, with its file.
void MainWindow::newClick()
{
    if (!maybeSaveChanges(QStringLiteral("starting a new stack")))
        return;
    history_->record(QStringLiteral("New"), [this] {
        LayerView& view = layerView();
        history_->keepPicture(view.stack().at(0));
        view.layersClear();
        Layer& base = view.stack().at(0);
        base.setDefaults();
        base.name.clear();
        base.visibleBox = false;
        base.locked = true;
        view.layerChanged(0, StackChange::Kind::Properties);
        view.blank();
        document_->setClean({});
    });
}

// One step: undo brings the former layers back, whole, with their file.
void MainWindow::loadStack(const QString& path)
{
    history_->record(QStringLiteral("Load Layers"), [&] {
        OpenedStack opened = readStackWithBusyCursor(path);
        layerView().layersReplaceAll(std::move(opened.layers));
        tellUnknownBlendModes(path, opened.unknownCompositeOps);
        tellComposedGroups(path, opened.composedGroups);
        document_->setClean(path);
    });
    rememberRecentFile(path);
}

// --- Opening files ------------------------------------------------------------------------------------

// Pictures in a row open as one step; a stack file in between ends the row.
void MainWindow::openPaths(const QStringList& paths, std::optional<QPoint> at)
{
    QStringList failures;
    QStringList pictures;
    const auto openRow = [&] {
        if (pictures.isEmpty())
            return;
        try {
            history_->record(QStringLiteral("Open"), [&] { openPictures(pictures, at, failures); });
        } catch (...) {
            failures << Application::currentExceptionMessage();
        }
        pictures.clear();
    };
    for (const QString& path : paths) {
        if (!isStackFile(path)) {
            pictures << path;
            continue;
        }
        openRow();
        try {
            if (!maybeSaveChanges(QStringLiteral("opening \"%1\"").arg(QFileInfo(path).fileName())))
                break;
            loadStack(path);
        } catch (const OperationCancelled&) {
            throw;
        } catch (...) {
            failures << Application::currentExceptionMessage();
        }
    }
    openRow();
    if (!failures.isEmpty())
        throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
}

// A picture that cannot be read leaves no layer behind.
void MainWindow::openPicture(const QString& path, std::optional<QPoint> at)
{
    LayerView& view = layerView();
    if (view.stack().count() == 1 && view.getIsEmpty()) {
        history_->keepPicture(view.stack().currentLayer());
        pictureIO().loadFromFile(path);
    } else {
        const int index = view.layersAdd();
        try {
            pictureIO().loadFromFile(path);
        } catch (...) {
            view.layersRemove(index);
            throw;
        }
        if (at) {
            Layer& layer = view.stack().at(index);
            layer.originX = at->x();
            layer.originY = at->y();
            view.layerChanged(index, StackChange::Kind::Properties);
        }
    }
    rememberRecentFile(path);
}

// Into a stack that is one empty layer, the first picture fills it and the others lie on it at
// its top-left corner: a drop point means nothing on an empty picture. The canvas is layer 0's
// picture, so it grows to hold them all, and the view fits them.
void MainWindow::openPictures(const QStringList& paths, std::optional<QPoint> at, QStringList& failures)
{
    LayerView& view = layerView();
    const bool intoEmptyStack = view.stack().count() == 1 && view.getIsEmpty();
    if (intoEmptyStack)
        at.reset();
    int opened = 0;
    for (const QString& path : paths) {
        try {
            openPicture(path, at);
            ++opened;
        } catch (...) {
            failures << Application::currentExceptionMessage();
        }
    }
    if (!intoEmptyStack || opened == 0)
        return;
    growCanvasToHoldLayers();
    view.update();
    const QSize picture(view.geometry().getPictureWidth(), view.geometry().getPictureHeight());
    const QSize area(view.geometry().getOuterWidth(), view.geometry().getOuterHeight());
    // A picture larger than the window is shrunk to fit; a smaller one stays at its own size.
    setViewZoom(std::min(fitZoom(picture, area), 100.0));
}

// Layer 0's picture widened and heightened to reach every layer's right and bottom edge; what it
// gains is transparent, so the picture shows as before.
void MainWindow::growCanvasToHoldLayers()
{
    LayerView& view = layerView();
    Layer& base = view.stack().at(0);
    int width = base.getBitmap().getWidth(), height = base.getBitmap().getHeight();
    for (int i = 1; i < view.stack().count(); ++i) {
        const Layer& layer = view.stack().at(i);
        width = std::max(width, layer.originX + layer.getWidth());
        height = std::max(height, layer.originY + layer.getHeight());
    }
    Bitmap& picture = base.getBitmap();
    if (width == picture.getWidth() && height == picture.getHeight())
        return;
    history_->keepPicture(base);
    picture.getAlphaChannel();
    picture.resize(width, height, 0.0, 0, HAlign::Left, VAlign::Top);
    if (Bitmap* alpha = picture.getAlphaChannelIfAny();
        alpha && (alpha->getWidth() != width || alpha->getHeight() != height))
        alpha->resize(width, height, 0.0, 0, HAlign::Left, VAlign::Top);
    view.layerChanged(0, StackChange::Kind::Picture);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localFiles(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// The files open from the message loop, after the drop has ended: the unsaved-changes question
// must not keep the program the files came from waiting.
void MainWindow::dropEvent(QDropEvent* event)
{
    const QStringList files = localFiles(*event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    std::optional<QPoint> at;
    const QPointF inView = layerView_->mapFrom(this, event->position());
    if (layerView_->rect().contains(inView.toPoint())) {
        const LayerView& view = layerView();
        const IntPoint client = layerView_->clientPoint(inView);
        at = QPoint(view.geometry().xScr2Bmp(client.x), view.geometry().yScr2Bmp(client.y));
    }
    QTimer::singleShot(0, this,
                       [this, files, at] { Application::runGuarded([&] { openPaths(files, at); }); });
}

// --- Recent files -------------------------------------------------------------------------------------

QMenu* MainWindow::buildRecentFilesMenu(QMenu* parent)
{
    recentFilesMenu_ = parent->addMenu(QStringLiteral("&Recent files"));
    recentFilesMenu_->setObjectName(QStringLiteral("recentFilesMenu"));
    // Read again before each showing: another window of the program may have changed the list.
    connect(recentFilesMenu_, &QMenu::aboutToShow, this, &MainWindow::fillRecentFilesMenu);
    fillRecentFilesMenu();
    return recentFilesMenu_;
}

void MainWindow::fillRecentFilesMenu()
{
    recentFilesMenu_->clear();
    const QStringList files = readRecentFiles();
    const QFontMetrics metrics(recentFilesMenu_->font());
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        QAction* item = recentFilesMenu_->addAction(recentFileText(i + 1, path, metrics));
        item->setData(path);
        item->setToolTip(path);
        connect(item, &QAction::triggered, this,
                [this, path] { Application::runGuarded([&] { openRecentFile(path); }); });
    }
    recentFilesMenu_->menuAction()->setEnabled(!files.isEmpty());
}

void MainWindow::rememberRecentFile(const QString& path)
{
    writeRecentFiles(withRecentFile(readRecentFiles(), path));
    fillRecentFilesMenu();
}

void MainWindow::openRecentFile(const QString& path)
{
    if (QFileInfo::exists(path)) {
        openPaths({path});
        return;
    }
    writeRecentFiles(withoutRecentFile(readRecentFiles(), path));
    fillRecentFilesMenu();
    QMessageBox::information(this, QApplication::applicationDisplayName(),
                             QStringLiteral("\"%1\" is no longer there; it was taken off the recent files.")
                                 .arg(QDir::toNativeSeparators(path)));
}

// --- Start of a session -------------------------------------------------------------------------------

void MainWindow::startSession()
{
    if (settings_.storeWasDamaged)
        QMessageBox::information(this, QApplication::applicationDisplayName(),
                                 QStringLiteral("The settings file is damaged. Settings it could not give are "
                                                "back at their defaults; the file is rewritten when Quillmoor "
                                                "closes."));
    Application::runGuarded([this] { offerRecovery(); });
    const QStringList files = std::exchange(startupFiles_, {});
    if (!files.isEmpty())
        openPaths(files);
}

// Copies of crashed sessions, newest first, until one is restored; the others stay for a later
// start. A discarded copy is deleted. A copy that cannot be read is not offered but kept, and
// named with the next copy offered (or on its own when no copy can be read), so that one damaged
// copy does not hide the older ones.
void MainWindow::offerRecovery()
{
    std::vector<AbandonedCopy> copies = CrashRecovery::claimAbandoned();
    QStringList damaged;
    for (AbandonedCopy& copy : copies) {
        const QString name = copy.originalFile.isEmpty() ? QStringLiteral("Untitled")
                                                         : QFileInfo(copy.originalFile).fileName();
        const QString written = QLocale().toString(copy.written, QLocale::ShortFormat);
        OpenedStack opened;
        try {
            opened = readStackWithBusyCursor(copy.layersFile);
        } catch (const std::exception& error) {
            damaged.push_back(QStringLiteral("\"%1\" kept at %2: %3").arg(name, written, QString::fromLocal8Bit(error.what())));
            continue;
        }
        QMessageBox box(
            QMessageBox::Question, QApplication::applicationDisplayName(),
            QStringLiteral("Quillmoor did not close normally. Restore the unsaved layers of \"%1\" "
                           "kept at %2?")
                .arg(name, written),
            QMessageBox::Yes | QMessageBox::No, this);
        box.setObjectName(QStringLiteral("recoveryBox"));
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Restore"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Discard"));
        QString details = QStringLiteral("Discarded layers cannot be brought back.");
        if (!damaged.isEmpty())
            details += QStringLiteral("\n\nNewer copies that cannot be read are kept in %1:\n")
                           .arg(QDir::toNativeSeparators(CrashRecovery::folder())) +
                       damaged.join(QLatin1Char('\n'));
        box.setInformativeText(details);
        if (box.exec() != QMessageBox::Yes) {
            CrashRecovery::remove(copy);
            continue;
        }
        // A session of its own: no step leads back, and it is not the file's state.
        history_->clear();
        layerView().layersReplaceAll(std::move(opened.layers));
        document_->setClean(copy.originalFile);
        history_->forgetCleanState();
        recovery_->keepRestoredUntilCopied(std::move(copy));
        return;
    }
    if (!damaged.isEmpty())
        throw std::runtime_error(("Quillmoor did not close normally, and no copy of its unsaved layers can be "
                                  "read. The damaged copies are kept in " +
                                  QDir::toNativeSeparators(CrashRecovery::folder()) + ":\n" +
                                  damaged.join(QLatin1Char('\n')))
                                     .toStdString());
}

} // namespace quill
