#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "app/LayerViewPictureHost.h"
#include "app/Settings.h"
#include "document/CrashRecovery.h"
#include "pixels/PixelTypes.h"
#include "processing/PictureProcessor.h"
#include "view/LayerViewWidget.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QSlider;

namespace quill {

class Document;
class EditHistory;
struct OpenedStack;
class PictureIO;
class VectorView;
class ViewNavigation;

// The main window: the layer panel on the left, the layer view filling the rest, the menus on
// top. It owns the user's settings between start and close.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    const QString& versionString() const { return versionString_; }
    Settings& settings() { return settings_; }
    const Settings& settings() const { return settings_; }

    // The layer view: its window, filling the client panel, and the engine it shows.
    LayerViewWidget* layerViewWidget() const { return layerView_; }
    LayerView& layerView();
    // The picture I/O component, reading into and writing from the current layer's picture.
    PictureIO& pictureIO();
    VectorView& vectorView();

    // The stack as a document: its file and whether it has unsaved changes (MainWindowDocument.cpp).
    Document& document() { return *document_; }
    CrashRecovery& crashRecovery() { return *recovery_; }
    // Undo and redo of every change to the stack (MainWindowUndo.cpp).
    EditHistory& editHistory() { return *history_; }
    // Files to open once the window has started, as openPaths does (the command line's).
    void setStartupFiles(const QStringList& paths) { startupFiles_ = paths; }
    // Opens files as a drop does: each picture becomes a new layer (the first one fills a stack
    // that is one empty layer), placed at `at` (picture coordinates) when given; a layers file or
    // OpenRaster stack replaces the stack after the unsaved-changes question. Files that cannot be
    // read are skipped; one exception names them all at the end.
    void openPaths(const QStringList& paths, std::optional<QPoint> at = std::nullopt);

  public slots:
    // Layer panel.
    void formActivate();
    void thumbnailGridItemSelect(int index);
    void buttonAddClick();
    void buttonInsClick();
    void buttonDelClick();
    void buttonMergeClick();
    void buttonUpClick();
    void buttonDownClick();
    void buttonRotClick();
    void sliderTranspChange();
    void checkBoxVisibleClick();
    void checkBoxCropClick();
    void checkBoxVisBoxClick();
    void checkBoxLockClick();
    void checkBoxMaskClick();
    void comboBoxOperChange();
    void checkBoxMagnClick();
    void sliderMagnChange();
    void comboBoxMagnChange();
    void checkBoxShowBoxClick();
    void sliderZoomChange();
    void checkBoxQualClick();
    void checkBoxAlphaClick();

    // "&File", "&Edit" and "&Tools" menus.
    void openClick();
    void saveClick();
    void newClick();
    void loadAllLayersClick();
    void saveAllLayersClick();
    void saveAllLayersAsClick();
    void openAsLayerClick();
    void saveMergedLayersClick();
    void exitClick();
    void copyClick();
    void pasteClick();
    void renameLayerClick();
    void removeNoiseClick();
    void colorAdjustClick();
    void effectsClick();
    void negativeImageClick();
    void addTextLayerClick();
    void editTextLayerClick();

    // "&View" menu.
    void zoomInClick();
    void zoomOutClick();
    void zoomFitClick();
    void zoomActualSizeClick();

    // "Help" menu.
    void emailUsClick();
    void webPageClick();
    void aboutClick();

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void formClose();

    // Following the stack (MainWindowRefresh.cpp): every change the view's stack raises is noted,
    // and the panel, the thumbnails and the thumbnail selection follow once per turn of the event
    // loop. A change no step of the history takes marks the document modified at once.
    void followStackChanges();
    void stackChanged(const StackChange& change);
    void refreshFromStack();
    // The "Selected Layer" controls and the "Rectangle:" field from the current layer.
    void updateLayerPanel();
    // The thumbnail list rebuilt from the layer list, the current layer's item selected.
    void updateLayerList();
    void updateThumbnail(int index);
    // Every thumbnail rendered for another device pixel ratio than the grid's now, again.
    void followThumbnailRatio();
    // The item's caption (and its picture when the layer became or stopped being a mask).
    void updateThumbnailCaption(int index);
    struct PendingRefresh {
        bool queued = false;
        bool list = false;
        bool selection = false;
        // Layers whose picture changed; their indexes may shift before the refresh runs.
        std::vector<const Layer*> pictures;
        // Layers whose settings changed: their name or mask flag shows in the list.
        std::vector<const Layer*> settings;
    };
    PendingRefresh pending_;
    // Off while the view is being set up: the start is no change to the document.
    bool markUntrackedChanges_ = true;

    // Thumbnail grid (MainWindowLayerPanel.cpp).
    void selectThumbnail(int index);
    std::vector<int> sortedSelectedThumbnails() const;
    // Names the layer as one step; an empty name gives it back its numbered caption.
    void renameLayer(int index, const QString& name);
    // Whether the current layer may become the mask of the layer below, or stop being one.
    bool maskToggleAllowed() const;

    // Layout (MainWindowLayout.cpp).
    void buildControls();
    QWidget* buildLeftPanel(QWidget* parent);
    QGroupBox* buildLayersGroup(QWidget* parent);
    QGroupBox* buildParametersGroup(QWidget* parent);
    QWidget* buildViewOptions(QWidget* parent);
    LayerViewWidget* createLayerView(QWidget* parent);
    void buildMenus();
    void connectHandlers();

    // Arrow keys on the view (MainWindowNudge.cpp): a burst of presses on one layer is one step.
    void addNudgeKeys();
    void nudgeCurrentLayer(int dx, int dy);
    QElapsedTimer lastNudge_;
    const Layer* nudgedLayer_ = nullptr;
    std::uint64_t nudgeGroup_ = 0;

    // File and edit commands (MainWindowCommands.cpp).
    // True on Yes, false on No, nothing on Cancel (and on Escape or closing the question).
    std::optional<bool> askYesNoCancel(const QString& question);
    QString executeLayersDialog(bool save);
    void saveLayersWithProgress(const QString& path);
    // Reads a stack file (in the background when large: Cancel throws OperationCancelled); layer
    // 0's settings stand in for those an older layers file lacks.
    OpenedStack readStackWithBusyCursor(const QString& path);
    void tellUnknownBlendModes(const QString& path, const std::vector<std::string>& compositeOps);
    void tellComposedGroups(const QString& path, const std::vector<std::string>& groups);

    // Document, recovery, recent files, status bar and view conventions (MainWindowDocument.cpp).
    void setUpDocument();
    QMenu* buildRecentFilesMenu(QMenu* parent);
    void fillRecentFilesMenu();
    void buildStatusBar();
    void startSession();
    void offerRecovery();
    // Asks Save / Discard / Cancel when the stack has unsaved changes; false when the action
    // (named by `beforeWhat`, e.g. "closing") must not go on.
    bool maybeSaveChanges(const QString& beforeWhat);
    bool saveDocument(bool askForFile);
    // Replaces the stack by a layers file or OpenRaster stack, which becomes the document's file.
    void loadStack(const QString& path);
    void openPicture(const QString& path, std::optional<QPoint> at);
    // Several pictures in a row, one step; opened into an empty stack, the canvas grows to hold
    // them all and the view fits them. Files that cannot be read are added to `failures`.
    void openPictures(const QStringList& paths, std::optional<QPoint> at, QStringList& failures);
    void growCanvasToHoldLayers();
    void rememberRecentFile(const QString& path);
    void openRecentFile(const QString& path);
    void updateWindowTitle();
    void refreshStatusBar();
    void setViewZoom(double zoom, std::optional<QPoint> anchor = std::nullopt);
    void documentLayerNotify(LayerEvent event);

    // Text layers (MainWindowTextLayer.cpp): "Edit Text Layer..." and the double-click on one.
    void buildTextLayerEditing(QMenu* tools);
    void textLayerPictureChanged(std::int32_t index);

    // Undo and redo (MainWindowUndo.cpp).
    void addUndoCommands(QMenu* edit);
    void refreshAfterUndo();
    // Writes a "Selected Layer" control's value into the current layer as one step; `write` tells
    // whether the value differed. A slider's changes while it is held down make one step.
    void editCurrentLayer(const QString& step, const std::function<bool(Layer&)>& write,
                          const QSlider* slider = nullptr);
    // A tools command, guarded and recorded as one step named `step`.
    std::function<void()> pictureCommand(const QString& step, void (MainWindow::*handler)());
    // Inside a tools command: the layer's picture as a processing operation found it, handed over
    // by the processor, becomes the step's.
    void keepPictureBefore(Layer& layer, std::unique_ptr<Bitmap> before);
    CrashRecovery::Snapshot stackSnapshot() const;

    QString versionString_;
    Settings settings_;
    bool activated_ = false;

    // Controls, named as in the window's design; the window's object tree owns them.
    QWidget* panel1 = nullptr;
    QGroupBox* groupBoxLayers = nullptr;
    QListWidget* thumbnailGrid = nullptr;
    QPushButton* buttonAdd = nullptr;
    QPushButton* buttonIns = nullptr;
    QPushButton* buttonDel = nullptr;
    QPushButton* buttonMerge = nullptr;
    QPushButton* buttonUp = nullptr;
    QPushButton* buttonDown = nullptr;
    QPushButton* buttonRot = nullptr;

    QGroupBox* groupBoxParameters = nullptr;
    QLabel* label1 = nullptr;
    QSlider* sliderTransp = nullptr;
    QCheckBox* checkBoxVisible = nullptr;
    QCheckBox* checkBoxCrop = nullptr;
    QCheckBox* checkBoxVisBox = nullptr;
    QCheckBox* checkBoxLock = nullptr;
    QCheckBox* checkBoxMask = nullptr;
    QFrame* bevel1 = nullptr;
    QLabel* label7 = nullptr;
    QComboBox* comboBoxOper = nullptr;
    QFrame* bevel2 = nullptr;
    QCheckBox* checkBoxMagn = nullptr;
    QLabel* label5 = nullptr;
    QSlider* sliderMagn = nullptr;
    QLabel* label6 = nullptr;
    QComboBox* comboBoxMagn = nullptr;
    QFrame* bevel3 = nullptr;
    QLabel* label3 = nullptr;
    QLabel* label4 = nullptr;

    QCheckBox* checkBoxShowBox = nullptr;
    QLabel* label2 = nullptr;
    QSlider* sliderZoom = nullptr;
    QCheckBox* checkBoxQual = nullptr;
    QCheckBox* checkBoxAlpha = nullptr;

    QWidget* panel2 = nullptr;
    LayerViewWidget* layerView_ = nullptr;
    std::unique_ptr<PictureIO> pictureIO_;

    // Image processing on the current layer (MainWindowTools.cpp), made on first use. `processor`
    // serves the menus; the second one stands in for the view's own built-in component, which
    // "Rotate" uses with its own preview options. Both hand the pictures as they were to the
    // window's history through the host.
    void attachProcessors();
    std::unique_ptr<LayerViewPictureHost> pictureHost_;
    std::unique_ptr<PictureProcessor> processor;
    std::unique_ptr<PictureProcessor> viewProcessor_;
    // The layer "Rotate" gave an opaque alpha plane for the operation, while it runs: its picture
    // as it was had none.
    const Layer* alphaPlaneAddedTo_ = nullptr;
    Document* document_ = nullptr;
    std::unique_ptr<CrashRecovery> recovery_;
    ViewNavigation* navigation_ = nullptr;
    QMenu* recentFilesMenu_ = nullptr;
    QLabel* statusPointer_ = nullptr;
    QLabel* statusZoom_ = nullptr;
    QLabel* statusSize_ = nullptr;
    QLabel* statusLayer_ = nullptr;
    QStringList startupFiles_;
    EditHistory* history_ = nullptr;
};

} // namespace quill
