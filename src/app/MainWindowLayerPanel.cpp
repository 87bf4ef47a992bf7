#include "app/MainWindow.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QIcon>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSlider>

#include "app/LayerThumbnail.h"
#include "compose/MaskAlpha.h"
#include "document/EditHistory.h"

// The layer panel: the thumbnail list, the layer buttons, the "Selected Layer" controls that edit
// the current layer and the view options.
namespace quill {

namespace {

// The magnification slider holds tenths: slider value div 10, the remainder dropped (15 gives 1.0).
double magnificationFromSlider(int value)
{
    return double(value / 10);
}

// factor x 10 truncated toward zero, limited to the slider's range before it becomes an int so
// that no finite factor can overflow.
int magnificationToSlider(double factor, const QSlider& slider)
{
    const double tenths = std::trunc(factor * 10.0);
    if (!(tenths > double(slider.minimum())))
        return slider.minimum();
    return int(std::min(tenths, double(slider.maximum())));
}

// Item data beside the caption: the name the rename field starts from, and whether the picture
// shows the layer as a mask.
constexpr int nameRole = Qt::UserRole;
constexpr int maskRole = Qt::UserRole + 1;
// The device pixel ratio the item's picture was rendered at.
constexpr int ratioRole = Qt::UserRole + 2;

// The same picture when selected: the selection shows as the item's frame, not as a tint. A mask
// shows as the grey values it limits the layer below with.
QIcon thumbnailIcon(Layer& layer, QSize bounds, double devicePixelRatio)
{
    QImage image = makeLayerThumbnail(layer.getBitmap(), bounds, devicePixelRatio);
    if (layer.mask && !image.isNull())
        image = image.convertToFormat(QImage::Format_Grayscale8);
    const QPixmap pixmap = QPixmap::fromImage(image);
    QIcon icon;
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    return icon;
}

// The layer's name, or its number while it has none; a mask says so.
QString thumbnailCaption(const Layer& layer, int index)
{
    QString caption = layer.name.empty() ? QStringLiteral("Layer %1").arg(index) : QString::fromStdString(layer.name);
    if (layer.mask)
        caption += QStringLiteral(" (mask)");
    return caption;
}

QString layerRectText(const Layer& layer)
{
    return QStringLiteral("(x=%1,y=%2,w=%3,h=%4)")
        .arg(layer.originX)
        .arg(layer.originY)
        .arg(layer.getWidth())
        .arg(layer.getHeight());
}

// From the top of the selection down: each merge removes its upper layer, which leaves every index
// below it in place, so the indices still to merge stay valid.
void mergeFromTopDown(LayerView& view, const std::vector<int>& ascending)
{
    if (ascending.size() < 2)
        return;
    int upper = ascending.back();
    for (auto k = ascending.size() - 1; k-- > 0;) {
        view.layersMerge(ascending[k], upper, true);
        upper = ascending[k];
    }
}

// Writes the value and tells whether the field held another one.
template <class Field, class Value> bool store(Field& field, Value value)
{
    if (field == Field(value))
        return false;
    field = Field(value);
    return true;
}

} // namespace

// The view starts empty (a single pixel), with unsynchronised layer sizes, and the mouse only
// moves and resizes layers. The panel and the list follow from the stack's change; emptying the
// view is its start, not a change to the document.
void MainWindow::formActivate()
{
    LayerView& view = layerView();
    {
        const QScopedValueRollback starting(markUntrackedChanges_, false);
        view.blank();
    }
    view.setLayersSync(false);
    view.setMouseInteract(interactionBit(Interaction::MoveLayers) |
                          interactionBit(Interaction::ResizeLayers));
}

// Check boxes and sliders set here answer with their own handlers, which write the same value back
// and repaint. The drop-down lists answer only the user.
void MainWindow::updateLayerPanel()
{
    const Layer& layer = layerView().stack().currentLayer();
    sliderTransp->setValue(layer.transparency);
    checkBoxVisible->setChecked(layer.visible);
    checkBoxCrop->setChecked(layer.cropped);
    checkBoxMagn->setChecked(layer.magnify.enabled);
    checkBoxVisBox->setChecked(layer.visibleBox);
    checkBoxLock->setChecked(layer.locked);
    checkBoxMask->setChecked(layer.mask);
    checkBoxMask->setEnabled(maskToggleAllowed());
    {
        // Shown without the write-back: the slider holds whole tenths within 0 to 1000, so writing
        // its value back would cut a factor such as 2.5 or 150 merely because the layer was shown.
        const QSignalBlocker quiet(sliderMagn);
        sliderMagn->setValue(magnificationToSlider(layer.magnify.factor, *sliderMagn));
    }
    comboBoxMagn->setCurrentIndex(int(layer.magnify.style));
    comboBoxOper->setCurrentIndex(int(layer.operation));
    label4->setText(layerRectText(layer));
    refreshStatusBar();
}

// Item i shows layer i, captioned with its name ("Layer i" while it has none). Clearing and
// filling raise no selection; selecting the current layer's item afterwards does, as a user's
// click would.
void MainWindow::updateLayerList()
{
    LayerView& view = layerView();
    {
        const QSignalBlocker quiet(thumbnailGrid);
        thumbnailGrid->clear();
        for (int i = 0; i < view.stack().count(); ++i) {
            auto* item = new QListWidgetItem(thumbnailGrid);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setForeground(QColor(255, 255, 255));
            item->setTextAlignment(Qt::AlignHCenter);
            updateThumbnail(i);
        }
    }
    selectThumbnail(view.stack().current());
}

void MainWindow::updateThumbnail(int index)
{
    if (QListWidgetItem* item = thumbnailGrid->item(index)) {
        Layer& layer = layerView().stack().at(index);
        const double ratio = thumbnailGrid->devicePixelRatioF();
        item->setIcon(thumbnailIcon(layer, thumbnailGrid->iconSize(), ratio));
        item->setData(maskRole, layer.mask);
        item->setData(ratioRole, ratio);
        updateThumbnailCaption(index);
    }
}

// A thumbnail is rendered for the ratio of the screen it is shown on; after a move to a screen of
// another ratio each one is rendered again, or it would be drawn scaled until its layer changed.
void MainWindow::followThumbnailRatio()
{
    const double ratio = thumbnailGrid->devicePixelRatioF();
    for (int i = 0; i < thumbnailGrid->count(); ++i)
        if (thumbnailGrid->item(i)->data(ratioRole).toDouble() != ratio)
            updateThumbnail(i);
}

void MainWindow::updateThumbnailCaption(int index)
{
    QListWidgetItem* item = thumbnailGrid->item(index);
    if (!item)
        return;
    const Layer& layer = layerView().stack().at(index);
    if (item->data(maskRole).toBool() != layer.mask) {
        updateThumbnail(index);
        return;
    }
    item->setText(thumbnailCaption(layer, index));
    item->setData(nameRole, layer.name.empty() ? QStringLiteral("Layer %1").arg(index)
                                               : QString::fromStdString(layer.name));
}

// After undo or redo: the step may have changed any layer, the order and the current layer. The
// panel and the list follow from the stack's changes; the view shows the new working buffer.
void MainWindow::refreshAfterUndo()
{
    LayerView& view = layerView();
    view.notifyBitmapChanged();
    view.update();
}

// Makes the item the only selected one; the grid raises its item selection when the item was not
// the current one already.
void MainWindow::selectThumbnail(int index)
{
    thumbnailGrid->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

std::vector<int> MainWindow::sortedSelectedThumbnails() const
{
    std::vector<int> rows;
    for (const QModelIndex& index : thumbnailGrid->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void MainWindow::thumbnailGridItemSelect(int index)
{
    layerView().setLayersCurrent(index);
}

// The caption of the current layer's thumbnail becomes a text field; the name is taken when the
// field is left with another text (CaptionAboveDelegate).
void MainWindow::renameLayerClick()
{
    QListWidgetItem* item = thumbnailGrid->item(layerView().stack().current());
    if (!item)
        return;
    thumbnailGrid->scrollToItem(item);
    thumbnailGrid->setFocus();
    thumbnailGrid->editItem(item);
}

void MainWindow::renameLayer(int index, const QString& name)
{
    if (index < 0 || index >= layerView().stack().count())
        return;
    const std::string text = name.trimmed().toStdString();
    history_->record(QStringLiteral("Rename Layer"), [&] {
        Layer& layer = layerView().stack().at(index);
        if (store(layer.name, text))
            layerView().layerChanged(index, StackChange::Kind::Properties);
    });
}

// Each button is one step of the history; one that changed nothing (the last layer, a layer at
// the end it was to move towards) leaves none.
void MainWindow::buttonAddClick()
{
    history_->record(QStringLiteral("Add Layer"), [this] { layerView().layersAdd(); });
}

void MainWindow::buttonInsClick()
{
    history_->record(QStringLiteral("Insert Layer"), [this] {
        LayerView& view = layerView();
        view.layersInsert(view.stack().current());
    });
}

void MainWindow::buttonDelClick()
{
    history_->record(QStringLiteral("Delete Layer"), [this] {
        LayerView& view = layerView();
        view.layersRemove(view.stack().current());
    });
}

// Fewer than two selected thumbnails merge nothing.
void MainWindow::buttonMergeClick()
{
    history_->record(QStringLiteral("Merge Layers"),
                     [this] { mergeFromTopDown(layerView(), sortedSelectedThumbnails()); });
}

// "Up" is one place toward the start of the list: one step lower in the stacking order.
void MainWindow::buttonUpClick()
{
    history_->record(QStringLiteral("Move Layer Up"), [this] {
        LayerView& view = layerView();
        view.layersMove(view.stack().current(), view.stack().current() - 1);
    });
}

void MainWindow::buttonDownClick()
{
    history_->record(QStringLiteral("Move Layer Down"), [this] {
        LayerView& view = layerView();
        view.layersMove(view.stack().current(), view.stack().current() + 1);
    });
}

// The "Selected Layer" controls write into the current layer and repaint the view. Only a value
// that differs from the layer's is a change to the document: showing a layer writes its own
// values back.
void MainWindow::sliderTranspChange()
{
    editCurrentLayer(
        QStringLiteral("Change Transparency"),
        [this](Layer& layer) { return store(layer.transparency, sliderTransp->value()); }, sliderTransp);
}

void MainWindow::checkBoxVisibleClick()
{
    editCurrentLayer(QStringLiteral("Change Visibility"),
                     [this](Layer& layer) { return store(layer.visible, checkBoxVisible->isChecked()); });
}

void MainWindow::checkBoxCropClick()
{
    editCurrentLayer(QStringLiteral("Change Cropping"),
                     [this](Layer& layer) { return store(layer.cropped, checkBoxCrop->isChecked()); });
}

void MainWindow::checkBoxVisBoxClick()
{
    editCurrentLayer(QStringLiteral("Change Visible Box"),
                     [this](Layer& layer) { return store(layer.visibleBox, checkBoxVisBox->isChecked()); });
}

void MainWindow::checkBoxLockClick()
{
    editCurrentLayer(QStringLiteral("Change Lock"),
                     [this](Layer& layer) { return store(layer.locked, checkBoxLock->isChecked()); });
}

// A layer becomes the mask of the one below it only where the pair stays a plain pair: not layer
// 0, not a layer that has a mask of its own, not above another mask. A mask may always become an
// ordinary layer again.
bool MainWindow::maskToggleAllowed() const
{
    const LayerStack& stack = layerView_->view().stack();
    const int index = stack.current();
    if (index <= 0)
        return false;
    return stack.at(index).mask || (!stack.at(index - 1).mask && !stack.hasMaskAbove(index));
}

// The view draws a mask from its grey values and turns its picture grey for good when it first
// draws it; the step turns it grey itself, so that taking the step back brings the colours back.
// A new mask is hidden, so that the layer it limits shows (ticking "Visible" shows the mask's
// values); a mask made a layer again is shown.
void MainWindow::checkBoxMaskClick()
{
    const bool wanted = checkBoxMask->isChecked();
    if (layerView().stack().currentLayer().mask == wanted)
        return;
    if (!maskToggleAllowed()) {
        const QSignalBlocker quiet(checkBoxMask);
        checkBoxMask->setChecked(!wanted);
        return;
    }
    history_->record(wanted ? QStringLiteral("Make Mask") : QStringLiteral("Release Mask"), [&] {
        LayerView& view = layerView();
        const int index = view.stack().current();
        Layer& layer = view.stack().at(index);
        if (wanted && layer.getBitmap().getPixelFormat() != PixelFormat::Gray8) {
            history_->keepPicture(layer);
            prepareMaskLayer(layer);
            view.layerChanged(index, StackChange::Kind::Picture);
        }
        layer.mask = wanted;
        layer.visible = !wanted;
        view.layerChanged(index, StackChange::Kind::Properties);
    });
}

// Item index = BlendOp value.
void MainWindow::comboBoxOperChange()
{
    editCurrentLayer(QStringLiteral("Change Operation"), [this](Layer& layer) {
        return store(layer.operation, BlendOp(comboBoxOper->currentIndex()));
    });
}

void MainWindow::checkBoxMagnClick()
{
    editCurrentLayer(QStringLiteral("Change Magnify"),
                     [this](Layer& layer) { return store(layer.magnify.enabled, checkBoxMagn->isChecked()); });
}

void MainWindow::sliderMagnChange()
{
    const double factor = magnificationFromSlider(sliderMagn->value());
    editCurrentLayer(
        QStringLiteral("Change Magnification"),
        [factor](Layer& layer) { return store(layer.magnify.factor, factor); }, sliderMagn);
}

// Item index = MagnifyStyle value.
void MainWindow::comboBoxMagnChange()
{
    const auto style = MagnifyStyle(comboBoxMagn->currentIndex());
    editCurrentLayer(QStringLiteral("Change Magnify Style"),
                     [style](Layer& layer) { return store(layer.magnify.style, style); });
}

// The view options: the view repaints itself when a value changes.
void MainWindow::checkBoxShowBoxClick()
{
    layerView().setLayersDrawBox(checkBoxShowBox->isChecked());
}

void MainWindow::sliderZoomChange()
{
    layerView().setZoom(double(sliderZoom->value()));
}

void MainWindow::checkBoxQualClick()
{
    layerView().setZoomFilter(checkBoxQual->isChecked() ? Resampling::Triangle : Resampling::None);
}

void MainWindow::checkBoxAlphaClick()
{
    layerView().setEnableAlphaChannel(checkBoxAlpha->isChecked());
}

} // namespace quill
