#pragma once

#include <memory>
#include <vector>

#include <QMainWindow>
#include <QString>

#include "app/LayerViewPictureHost.h"
#include "app/Settings.h"
#include "layers/PixelTypes.h"
#include "platform/PictureProcessor.h"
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

class PictureIO;
class VectorView;

// The main window: the layer panel on the left, the layer view filling the rest, the menus on
// top. It owns the user's settings between start and close.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    const QString& versionString() const { return m_versionString; }
    Settings& settings() { return m_settings; }
    const Settings& settings() const { return m_settings; }

    // The layer view: its window, filling the client panel, and the engine it shows.
    LayerViewWidget* layerViewWidget() const { return m_layerView; }
    LayerView& layerView();
    // The picture I/O component, reading into and writing from the current layer's picture.
    PictureIO& pictureIO();
    VectorView& vectorView();

    // The two refresh steps every command ends with: the "Selected Layer" controls from the current
    // layer, then the thumbnail list rebuilt from the layer list.
    void updateLayerPanel();
    void updateLayerList();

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
    void comboBoxOperChange();
    void checkBoxMagnClick();
    void sliderMagnChange();
    void comboBoxMagnChange();
    void checkBoxShowBoxClick();
    void sliderZoomChange();
    void checkBoxQualClick();
    void checkBoxAlphaClick();
    void layerViewLayerNotify(int layer, quill::LayerEvent event);

    // "&File", "&Edit" and "&Tools" menus.
    void openClick();
    void saveClick();
    void loadAllLayersClick();
    void saveAllLayersClick();
    void saveMergedLayersClick();
    void exitClick();
    void copyClick();
    void pasteClick();
    void removeNoiseClick();
    void colorAdjustClick();
    void effectsClick();
    void negativeImageClick();
    void addTextLayerClick();

    // "Help" menu.
    void emailUsClick();
    void webPageClick();
    void aboutClick();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void formClose();

    // Thumbnail grid (MainWindowLayerPanel.cpp).
    void selectThumbnail(int index);
    std::vector<int> sortedSelectedThumbnails() const;

    // Layout (MainWindowLayout.cpp).
    void buildControls();
    QWidget* buildLeftPanel(QWidget* parent);
    QGroupBox* buildLayersGroup(QWidget* parent);
    QGroupBox* buildParametersGroup(QWidget* parent);
    QWidget* buildViewOptions(QWidget* parent);
    LayerViewWidget* createLayerView(QWidget* parent);
    void buildMenus();
    void connectHandlers();

    // File and edit commands (MainWindowCommands.cpp).
    bool askYesNo(const QString& question);
    QString executeLayersDialog(bool save);
    void saveLayersWithProgress(const QString& path);
    void loadOpenRaster(const QString& path);

    QString m_versionString;
    Settings m_settings;
    bool m_activated = false;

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
    LayerViewWidget* m_layerView = nullptr;
    std::unique_ptr<PictureIO> m_pictureIO;

    // Image processing on the current layer (MainWindowTools.cpp), made on first use. `processor`
    // serves the menus; the second one stands in for the view's own built-in component, which
    // "Rotate" uses with its own preview options. Both keep one undo history.
    void attachProcessors();
    std::unique_ptr<LayerViewPictureHost> m_pictureHost;
    std::unique_ptr<PictureProcessor> processor;
    std::unique_ptr<PictureProcessor> m_viewProcessor;
};

} // namespace quill
