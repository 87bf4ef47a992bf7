/*
 * Builds the main window's controls, layouts, menus and signal connections. buildControls is the
 * entry point: it puts a fixed-width left panel (the layer list with its buttons, the selected
 * layer's parameters and the view options) beside a panel that holds the layer view and takes the
 * remaining width. Only then does it call buildMenus and connectHandlers, since both read the
 * control fields the build methods assign. Helpers in the anonymous namespace make each kind of
 * control with an object name and shared settings, so the build methods only choose captions,
 * ranges and places.
 */
#include "app/MainWindow.h"

#include <algorithm>
#include <initializer_list>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>

#include "app/Application.h"
#include "app/CaptionAboveDelegate.h"
#include "compose/BlendOpCaption.h"
#include "document/EditHistory.h"
#include "vector/VectorView.h"

// Controls are created with a parent and belong to the window's object tree, which deletes them.
namespace quill {

namespace {

// The left panel's fixed width; with panelMargin on each side, 241 - 2 × 8 = 225 pixels remain for
// its groups.
constexpr int leftPanelWidth = 241;
constexpr int panelMargin = 8;
// Fixed size of every button beside the thumbnail grid.
constexpr QSize layerButtonSize(75, 25);
// The grid's width is fixed; the height is only a minimum, so the grid can grow with the window.
constexpr QSize thumbnailGridSize(128, 265);
// Designed width of the check boxes in the selected-layer group; lineUpCheckBoxes may widen it.
constexpr int checkBoxWidth = 98;
// Designed width of the view-option check boxes, wider than checkBoxWidth for their longer
// captions.
constexpr int viewCheckBoxWidth = 121;
// Keeps a slider usable when the grid gives its column little room.
constexpr int minimumSliderWidth = 80;
// Left alignment in screen terms: the check boxes run right to left, which would mirror a plain
// Qt::AlignLeft.
constexpr Qt::Alignment alignLeft = Qt::AlignLeft | Qt::AlignAbsolute;
// The closed width of every drop-down list; makeComboBox lets the opened list grow past it.
constexpr int comboBoxWidth = 89;
// The gap that parts the groups of layer buttons: about one button high.
constexpr int buttonGroupGap = 23;

// Returns the same pointer with its own type, so a control can be created, named and stored in one
// expression; the name is read as Latin-1.
template <class Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The icon comes from the parent's style, so the parent must not be null.
QPushButton* makeLayerButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                             QStyle::StandardPixmap picture)
{
    auto* button = named(new QPushButton(parent->style()->standardIcon(picture), caption, parent), name);
    button->setToolTip(hint);
    button->setFixedSize(layerButtonSize);
    return button;
}

// The increment is both the arrow-key step and the page step; ticks mark every increment. Sliders
// reach to the right edge of their panel, as designed.
QSlider* makeSlider(QWidget* parent, const char* name, int minimum, int maximum, int increment, int value)
{
    // The range is set before the value: setting 100 first would clamp it to 99 in the default
    // 0–99 range, and setRange(1, 2000) would keep 99.
    auto* slider = named(new QSlider(Qt::Horizontal, parent), name);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(increment);
    slider->setPageStep(increment);
    slider->setTickInterval(increment);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setValue(value);
    slider->setMinimumWidth(minimumSliderWidth);
    return slider;
}

// Right-to-left direction puts the caption to the left of the box.
QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption, bool ticked = false)
{
    // The box's own direction only moves its caption; the column alignment is set where the grid
    // places it.
    auto* box = named(new QCheckBox(caption, parent), name);
    box->setLayoutDirection(Qt::RightToLeft);
    box->setChecked(ticked);
    return box;
}

// Check boxes of one column share a width, so their boxes line up: the designed width, or more
// when the desktop font needs it for the longest caption.
void lineUpCheckBoxes(std::initializer_list<QCheckBox*> boxes, int designedWidth)
{
    // Example: with a designed width of 98 and a caption needing 110, every box of the list gets
    // 110; if none needs more, all get 98.
    int width = designedWidth;
    for (const QCheckBox* box : boxes)
        width = std::max(width, box->sizeHint().width());
    for (QCheckBox* box : boxes)
        box->setFixedWidth(width);
}

// A sunken horizontal line that parts the sections of a group.
QFrame* makeBevel(QWidget* parent, const char* name)
{
    auto* line = named(new QFrame(parent), name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text)
{
    return named(new QLabel(text, parent), name);
}

QComboBox* makeComboBox(QWidget* parent, const char* name, const QStringList& items)
{
    // The first item is selected; for the operation list that is BlendOp 0.
    auto* box = named(new QComboBox(parent), name);
    box->addItems(items);
    box->setCurrentIndex(0);
    box->setFixedWidth(comboBoxWidth);
    // The list opens wide enough for its longest name, though the closed box stays narrow.
    box->view()->setMinimumWidth(box->view()->sizeHintForColumn(0) +
                                 box->view()->verticalScrollBar()->sizeHint().width());
    return box;
}

QListWidget* makeThumbnailGrid(QWidget* parent)
{
    // Extended selection lets several layers be chosen at once, as Merge needs; Static movement
    // stops items from being dragged to new places.
    auto* grid = named(new QListWidget(parent), "thumbnailGrid");
    grid->setViewMode(QListView::IconMode);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setMovement(QListView::Static);
    // Adjust lays the icons out again whenever the grid changes size.
    grid->setResizeMode(QListView::Adjust);
    grid->setFrameShape(QFrame::NoFrame);
    grid->setFixedWidth(thumbnailGridSize.width());
    grid->setMinimumHeight(thumbnailGridSize.height());
    // Icons of 96 × 72 fit inside the grid's fixed width of 128.
    grid->setIconSize(QSize(96, 72));
    // The delegate is owned by the grid; connectHandlers later casts it back to
    // CaptionAboveDelegate to set its rename handler.
    grid->setItemDelegate(new CaptionAboveDelegate(grid));
    // Renaming starts from a double-click on the caption or the "Rename layer" command only.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Grey background and white text for the thumbnails and their captions.
    grid->setStyleSheet(QStringLiteral("QListWidget { background: rgb(128, 128, 128); color: white; }"));
    return grid;
}

} // namespace

void MainWindow::buildControls()
{
    // A plain widget carries the row of both panels, since a main window takes only one central
    // widget.
    auto* client = named(new QWidget(this), "client");
    auto* row = new QHBoxLayout(client);
    // No margins and no spacing, so the two panels meet at the window's edges and at each other.
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildLeftPanel(client));

    // panel2 gets stretch 1, so it takes all width the fixed-width left panel leaves over.
    panel2 = named(new QWidget(client), "panel2");
    auto* viewArea = new QVBoxLayout(panel2);
    viewArea->setContentsMargins(0, 0, 0, 0);
    layerView_ = createLayerView(panel2);
    viewArea->addWidget(layerView_);
    row->addWidget(panel2, 1);
    setCentralWidget(client);

    // Menus and connections come last: they use fields such as thumbnailGrid and the sliders,
    // which are only set by the calls above.
    buildMenus();
    connectHandlers();
}

// A view with vector objects, for text layers. Alpha planes show; frames, zoom and filter keep the
// defaults the view options start with. An exception from a notification handler is reported like
// any other handler's.
LayerViewWidget* MainWindow::createLayerView(QWidget* parent)
{
    // The widget calls this factory for its view; each call gives a new VectorView, which is what
    // vectorView() relies on.
    const auto makeVectorView = []() -> std::unique_ptr<LayerView> { return std::make_unique<VectorView>(); };
    auto* widget = named(new LayerViewWidget(parent, makeVectorView), "layerView");
    widget->setErrorHandler(&Application::reportCurrentException);
    LayerView& view = widget->view();
    // This matches checkBoxAlpha, which starts ticked.
    view.setEnableAlphaChannel(true);
    // The layer index is dropped; documentLayerNotify gets only the event.
    widget->setLayerNotifyHandler([this](int /*layer*/, LayerEvent event) { documentLayerNotify(event); });
    return widget;
}

LayerView& MainWindow::layerView()
{
    return layerView_->view();
}

VectorView& MainWindow::vectorView()
{
    // The cast holds because the view comes from the factory set in createLayerView, which makes a
    // VectorView.
    return static_cast<VectorView&>(layerView_->view());
}

QWidget* MainWindow::buildLeftPanel(QWidget* parent)
{
    // panel1 is stored as a field as well as returned to buildControls.
    panel1 = named(new QWidget(parent), "panel1");
    panel1->setFixedWidth(leftPanelWidth);
    auto* column = new QVBoxLayout(panel1);
    column->setContentsMargins(panelMargin, panelMargin, panelMargin, panelMargin);
    column->addWidget(buildLayersGroup(panel1));
    column->addWidget(buildParametersGroup(panel1));
    // Extra room between the selected-layer group and the view options, which have no group box of
    // their own.
    column->addSpacing(panelMargin);
    column->addWidget(buildViewOptions(panel1));
    // The stretch takes all spare height, so the groups stay at the top of the panel.
    column->addStretch(1);
    return panel1;
}

QGroupBox* MainWindow::buildLayersGroup(QWidget* parent)
{
    groupBoxLayers = named(new QGroupBox(QStringLiteral("Layers"), parent), "groupBoxLayers");
    thumbnailGrid = makeThumbnailGrid(groupBoxLayers);
    buttonAdd = makeLayerButton(groupBoxLayers, "buttonAdd", "Add", "Add new layer", QStyle::SP_FileIcon);
    buttonIns =
        makeLayerButton(groupBoxLayers, "buttonIns", "Ins", "Insert new layer", QStyle::SP_ArrowRight);
    buttonDel = makeLayerButton(groupBoxLayers, "buttonDel", "Del", "Remove layer", QStyle::SP_TrashIcon);
    buttonMerge = makeLayerButton(groupBoxLayers, "buttonMerge", "Merge", "Merge selected layers",
                                  QStyle::SP_FileDialogListView);
    buttonUp = makeLayerButton(groupBoxLayers, "buttonUp", "Up", "Move Up", QStyle::SP_ArrowUp);
    buttonDown = makeLayerButton(groupBoxLayers, "buttonDown", "Down", "Move Down", QStyle::SP_ArrowDown);
    buttonRot =
        makeLayerButton(groupBoxLayers, "buttonRot", "Rotate", "Rotate layer", QStyle::SP_BrowserReload);

    // Spacing 0 keeps buttons of one group touching; the gaps make five groups: Add and Ins, Del,
    // Merge, Up and Down, Rotate.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(0);
    buttons->addWidget(buttonAdd);
    buttons->addWidget(buttonIns);
    buttons->addSpacing(buttonGroupGap);
    buttons->addWidget(buttonDel);
    buttons->addSpacing(buttonGroupGap);
    buttons->addWidget(buttonMerge);
    buttons->addSpacing(buttonGroupGap);
    buttons->addWidget(buttonUp);
    buttons->addWidget(buttonDown);
    buttons->addSpacing(buttonGroupGap);
    buttons->addWidget(buttonRot);
    // Pushes the buttons up against the top of the group.
    buttons->addStretch(1);

    // The layout takes the group as parent; the button column gets no parent until addLayout
    // adopts it.
    auto* row = new QHBoxLayout(groupBoxLayers);
    row->addWidget(thumbnailGrid);
    row->addLayout(buttons);
    return groupBoxLayers;
}

QGroupBox* MainWindow::buildParametersGroup(QWidget* parent)
{
    auto* group = named(new QGroupBox(QStringLiteral(" Selected Layer "), parent), "groupBoxParameters");
    groupBoxParameters = group;
    label1 = makeLabel(group, "label1", "Transparency");
    // Transparency runs from 0 to 255 and starts at 0; arrows and page keys move it by 16.
    sliderTransp = makeSlider(group, "sliderTransp", 0, 255, 16, 0);
    checkBoxVisible = makeCheckBox(group, "checkBoxVisible", "Visible");
    checkBoxCrop = makeCheckBox(group, "checkBoxCrop", "Cropped");
    checkBoxVisBox = makeCheckBox(group, "checkBoxVisBox", "Visible Box");
    checkBoxLock = makeCheckBox(group, "checkBoxLock", "Locked");
    checkBoxMask = makeCheckBox(group, "checkBoxMask", "Mask");
    checkBoxMask->setToolTip(QStringLiteral("The layer is the mask of the layer below it: its grey values "
                                            "limit where that layer shows"));
    bevel1 = makeBevel(group, "bevel1");
    label7 = makeLabel(group, "label7", "Operation");
    // Items are added in BlendOp order, so the handler can turn the list index back into a
    // BlendOp.
    QStringList operations; // item index = BlendOp value
    for (int op = 0; op < blendOpCount; ++op)
        operations << QLatin1String(blendOpCaption(BlendOp(op)));
    comboBoxOper = makeComboBox(group, "comboBoxOper", operations);
    bevel2 = makeBevel(group, "bevel2");
    checkBoxMagn = makeCheckBox(group, "checkBoxMagn", "Magnify layer");
    // All six boxes share one width, so their boxes form one column even with the captions of
    // different lengths.
    lineUpCheckBoxes({checkBoxVisible, checkBoxCrop, checkBoxVisBox, checkBoxLock, checkBoxMask, checkBoxMagn},
                     checkBoxWidth);
    label5 = makeLabel(group, "label5", "Magnification");
    // Magnification runs from 0 to 1000 in steps of 100, that is ten steps, and starts at 0.
    sliderMagn = makeSlider(group, "sliderMagn", 0, 1000, 100, 0);
    label6 = makeLabel(group, "label6", "Magnify Style");
    comboBoxMagn =
        makeComboBox(group, "comboBoxMagn", {QStringLiteral("Rectangle"), QStringLiteral("Ellipse")});
    bevel3 = makeBevel(group, "bevel3");
    label3 = makeLabel(group, "label3", "Rectangle:");
    label4 = makeLabel(group, "label4", "()");

    // Two columns: captions on the left, the controls they name on the right; check boxes, lines
    // and the rectangle text run across both.
    auto* grid = new QGridLayout(group);
    // Only the control column stretches, so captions keep their natural width.
    grid->setColumnStretch(1, 1);
    int row = 0;
    // Both lambdas move row on after placing, so the calls below fill rows 0 to 14 in order: the
    // transparency slider on row 0, the five check boxes on rows 1 to 5, bevel1 on row 6 and so
    // on.
    const auto both = [&](QWidget* widget) { grid->addWidget(widget, row++, 0, 1, 2, alignLeft); };
    const auto pair = [&](QWidget* caption, QWidget* control, Qt::Alignment alignment = {}) {
        grid->addWidget(caption, row, 0);
        grid->addWidget(control, row++, 1, alignment);
    };
    pair(label1, sliderTransp);
    both(checkBoxVisible);
    both(checkBoxCrop);
    both(checkBoxVisBox);
    both(checkBoxLock);
    both(checkBoxMask);
    grid->addWidget(bevel1, row++, 0, 1, 2);
    // The drop-down list has a fixed width, so it is placed at the left of its cell in screen
    // terms.
    pair(label7, comboBoxOper, alignLeft);
    grid->addWidget(bevel2, row++, 0, 1, 2);
    both(checkBoxMagn);
    pair(label5, sliderMagn);
    pair(label6, comboBoxMagn, alignLeft);
    grid->addWidget(bevel3, row++, 0, 1, 2);
    both(label3);
    both(label4);
    return group;
}

QWidget* MainWindow::buildViewOptions(QWidget* parent)
{
    auto* options = named(new QWidget(parent), "viewOptions");
    checkBoxShowBox = makeCheckBox(options, "checkBoxShowBox", "Show Layers Box");
    label2 = makeLabel(options, "label2", "Zoom");
    sliderZoom = makeSlider(options, "sliderZoom", 1, 2000, 100, 100);
    checkBoxQual = makeCheckBox(options, "checkBoxQual", "Best Quality");
    checkBoxAlpha = makeCheckBox(options, "checkBoxAlpha", "Alpha Channel", true);
    // These three boxes line up among themselves only, not with the boxes of the selected-layer
    // group.
    lineUpCheckBoxes({checkBoxShowBox, checkBoxQual, checkBoxAlpha}, viewCheckBoxWidth);

    auto* grid = new QGridLayout(options);
    // No margins here: the left panel's layout already gives them.
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    // The two columns mirror the selected-layer grid: a caption in column 0 and a control in the
    // stretching column 1.
    grid->addWidget(checkBoxShowBox, 0, 0, 1, 2, alignLeft);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(sliderZoom, 1, 1);
    grid->addWidget(checkBoxQual, 2, 0, 1, 2, alignLeft);
    grid->addWidget(checkBoxAlpha, 3, 0, 1, 2, alignLeft);
    return options;
}

// Beyond the designed menus: the desktop's usual shortcuts, "&New", the recent files, saving to
// the stack's own file, the zoom commands and removing the current layer with Delete.
void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("toolbar"));

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    // Save... has no shortcut; Ctrl+S goes to Save all layers, and Ctrl+Shift+S to Save all layers
    // as.
    file->addAction(QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N), this,
                    guarded(this, &MainWindow::newClick));
    file->addAction(QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O), this,
                    guarded(this, &MainWindow::openClick));
    file->addAction(QStringLiteral("Open as &Layer..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), this,
                    guarded(this, &MainWindow::openAsLayerClick));
    // The recent-files entries sit between Open as Layer and Save.
    buildRecentFilesMenu(file);
    file->addAction(QStringLiteral("&Save..."), this, guarded(this, &MainWindow::saveClick));
    file->addSeparator();
    file->addAction(QStringLiteral("Loa&d all layers..."), this,
                    guarded(this, &MainWindow::loadAllLayersClick));
    file->addAction(QStringLiteral("Save &all layers"), QKeySequence(Qt::CTRL | Qt::Key_S), this,
                    guarded(this, &MainWindow::saveAllLayersClick));
    file->addAction(QStringLiteral("Sa&ve all layers as..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
                    this, guarded(this, &MainWindow::saveAllLayersAsClick));
    file->addSeparator();
    file->addAction(QStringLiteral("Save &merged layers..."), this,
                    guarded(this, &MainWindow::saveMergedLayersClick));
    file->addSeparator();
    file->addAction(QStringLiteral("&Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q), this,
                    guarded(this, &MainWindow::exitClick));

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    addUndoCommands(edit);
    edit->addAction(QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), this,
                    guarded(this, &MainWindow::copyClick));
    edit->addAction(QStringLiteral("&Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), this,
                    guarded(this, &MainWindow::pasteClick));
    edit->addSeparator();
    // Delete runs the same handler as the Del button.
    edit->addAction(QStringLiteral("Remove &layer"), QKeySequence(Qt::Key_Delete), this,
                    guarded(this, &MainWindow::buttonDelClick));
    edit->addAction(QStringLiteral("Re&name layer"), QKeySequence(Qt::Key_F2), this,
                    guarded(this, &MainWindow::renameLayerClick));

    QMenu* viewMenu = bar->addMenu(QStringLiteral("&View"));
    QAction* zoomIn =
        viewMenu->addAction(QStringLiteral("Zoom &in"), this, guarded(this, &MainWindow::zoomInClick));
    // Two shortcuts, so zoom in works whether or not the keyboard needs Shift for the plus.
    zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    viewMenu->addAction(QStringLiteral("Zoom &out"), QKeySequence(Qt::CTRL | Qt::Key_Minus), this,
                        guarded(this, &MainWindow::zoomOutClick));
    viewMenu->addAction(QStringLiteral("&Fit in window"), QKeySequence(Qt::CTRL | Qt::Key_0), this,
                        guarded(this, &MainWindow::zoomFitClick));
    viewMenu->addAction(QStringLiteral("&Actual size (100 %)"), QKeySequence(Qt::CTRL | Qt::Key_1), this,
                        guarded(this, &MainWindow::zoomActualSizeClick));

    QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
    // These commands go through pictureCommand with a caption, not through guarded.
    tools->addAction(QStringLiteral("Remove &Noise"), this,
                     pictureCommand(QStringLiteral("Remove Noise"), &MainWindow::removeNoiseClick));
    tools->addAction(QStringLiteral("&Color Adjust ..."), this,
                     pictureCommand(QStringLiteral("Color Adjust"), &MainWindow::colorAdjustClick));
    tools->addAction(QStringLiteral("&Effects ..."), this,
                     pictureCommand(QStringLiteral("Effects"), &MainWindow::effectsClick));
    tools->addAction(QStringLiteral("Negative &image"), this,
                     pictureCommand(QStringLiteral("Negative Image"), &MainWindow::negativeImageClick));
    tools->addSeparator();
    tools->addAction(QStringLiteral("Add &Text Layer"), this, guarded(this, &MainWindow::addTextLayerClick));
    // The text-layer entries follow Add Text Layer in the same menu.
    buildTextLayerEditing(tools);

    bar->addSeparator();

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("&Email us ..."), this, guarded(this, &MainWindow::emailUsClick));
    help->addAction(QStringLiteral("&Web page ..."), this, guarded(this, &MainWindow::webPageClick));
    help->addAction(QStringLiteral("&About"), this, guarded(this, &MainWindow::aboutClick));

    // Called after the menus are built, as the last step of buildMenus.
    addNudgeKeys();
}

// Check boxes and sliders answer every change of state, also one made by the program; the
// drop-down lists answer only the user's choice. Every handler runs guarded, so an exception it
// raises is reported and the program goes on.
void MainWindow::connectHandlers()
{
    // The current row changes on clicks and keys, and also when the program sets it.
    connect(thumbnailGrid, &QListWidget::currentRowChanged, this,
            guarded(this, &MainWindow::thumbnailGridItemSelect));
    connect(buttonAdd, &QPushButton::clicked, this, guarded(this, &MainWindow::buttonAddClick));
    connect(buttonIns, &QPushButton::clicked, this, guarded(this, &MainWindow::buttonInsClick));
    connect(buttonDel, &QPushButton::clicked, this, guarded(this, &MainWindow::buttonDelClick));
    connect(buttonMerge, &QPushButton::clicked, this, guarded(this, &MainWindow::buttonMergeClick));
    connect(buttonUp, &QPushButton::clicked, this, guarded(this, &MainWindow::buttonUpClick));
    connect(buttonDown, &QPushButton::clicked, this, guarded(this, &MainWindow::buttonDownClick));
    // Rotate goes through pictureCommand like the picture commands in Tools, not through guarded.
    connect(buttonRot, &QPushButton::clicked, this,
            pictureCommand(QStringLiteral("Rotate Layer"), &MainWindow::buttonRotClick));

    connect(sliderTransp, &QSlider::valueChanged, this, guarded(this, &MainWindow::sliderTranspChange));
    connect(checkBoxVisible, &QCheckBox::toggled, this, guarded(this, &MainWindow::checkBoxVisibleClick));
    connect(checkBoxCrop, &QCheckBox::toggled, this, guarded(this, &MainWindow::checkBoxCropClick));
    connect(checkBoxVisBox, &QCheckBox::toggled, this, guarded(this, &MainWindow::checkBoxVisBoxClick));
    connect(checkBoxLock, &QCheckBox::toggled, this, guarded(this, &MainWindow::checkBoxLockClick));
    connect(checkBoxMask, &QCheckBox::toggled, this, guarded(this, &MainWindow::checkBoxMaskClick));
    // The cast holds because makeThumbnailGrid installs a CaptionAboveDelegate; a finished rename
    // reaches renameLayer through runGuarded instead of a signal.
    static_cast<CaptionAboveDelegate*>(thumbnailGrid->itemDelegate())
        ->setRenameHandler([this](int row, const QString& name) {
            Application::runGuarded([&] { renameLayer(row, name); });
        });
    connect(comboBoxOper, &QComboBox::activated, this, guarded(this, &MainWindow::comboBoxOperChange));
    connect(checkBoxMagn, &QCheckBox::toggled, this, guarded(this, &MainWindow::checkBoxMagnClick));
    connect(sliderMagn, &QSlider::valueChanged, this, guarded(this, &MainWindow::sliderMagnChange));
    // A slider's changes while it is held down are one step of the history.
    for (QSlider* slider : {sliderTransp, sliderMagn})
        connect(slider, &QSlider::sliderPressed, history_, &EditHistory::startMergeGroup);
    connect(comboBoxMagn, &QComboBox::activated, this, guarded(this, &MainWindow::comboBoxMagnChange));

    connect(checkBoxShowBox, &QCheckBox::toggled, this, guarded(this, &MainWindow::checkBoxShowBoxClick));
    // Zoom answers every value, also one set by the program, such as through the zoom commands.
    connect(sliderZoom, &QSlider::valueChanged, this, guarded(this, &MainWindow::sliderZoomChange));
    connect(checkBoxQual, &QCheckBox::toggled, this, guarded(this, &MainWindow::checkBoxQualClick));
    connect(checkBoxAlpha, &QCheckBox::toggled, this, guarded(this, &MainWindow::checkBoxAlphaClick));
}

} // namespace quill
