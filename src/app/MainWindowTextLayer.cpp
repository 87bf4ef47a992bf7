#include "app/MainWindow.h"

#include "app/Application.h"
#include "app/TextLayer.h"
#include "app/TextLayerDialog.h"
#include "document/EditHistory.h"
#include "layers/TextLayerRecord.h"
#include "vector/VectorView.h"

#include <QAction>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>

#include <functional>
#include <utility>

// Text layers: "Add Text Layer" makes one from the dialog; "Edit Text Layer..." (or a double-click
// on one in the view) fills the dialog from the layer and draws it again. A text layer keeps what
// it was made from as its text record; any other change of its picture makes it an ordinary
// picture layer.
namespace quill {

namespace {

// Hands double-clicks on a widget to a handler, which tells whether it took them.
class DoubleClickFilter : public QObject {
  public:
    DoubleClickFilter(QObject* parent, std::function<bool(const QMouseEvent&)> handler)
        : QObject(parent), handler_(std::move(handler))
    {
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            return handler_(static_cast<const QMouseEvent&>(*event));
        return QObject::eventFilter(watched, event);
    }

  private:
    std::function<bool(const QMouseEvent&)> handler_;
};

} // namespace

void MainWindow::addTextLayerClick()
{
    TextLayerDialog textLayerDialog(settings_, this);
    if (textLayerDialog.exec() != QDialog::Accepted)
        return;
    const TextLayerRequest request = textLayerDialog.request();
    history_->record(QStringLiteral("Add Text Layer"), [&] { addTextLayer(vectorView(), request); });
}

void MainWindow::editTextLayerClick()
{
    VectorView& view = vectorView();
    const std::int32_t index = view.stack().current();
    const auto record = textLayerRecordOf(view.stack().at(index));
    if (!record)
        return;
    TextLayerDialog textLayerDialog(settings_, this, textRequestOf(*record));
    if (textLayerDialog.exec() != QDialog::Accepted)
        return;
    const TextLayerRequest request = textLayerDialog.request();
    // The dialog may have let the stack change underneath (it is modal, but a file can be dropped).
    if (view.stack().current() != index || !textLayerRecordOf(view.stack().at(index)))
        return;
    history_->record(QStringLiteral("Edit Text Layer"), [&] {
        history_->keepPicture(view.stack().at(index));
        redrawTextLayer(view, request);
    });
}

void MainWindow::buildTextLayerEditing(QMenu* tools)
{
    QAction* edit = tools->addAction(QStringLiteral("E&dit Text Layer..."), this,
                                     guarded(this, &MainWindow::editTextLayerClick));
    edit->setObjectName(QStringLiteral("editTextLayerAction"));
    connect(tools, &QMenu::aboutToShow, this, [this, edit] {
        edit->setEnabled(textLayerRecordOf(layerView().stack().currentLayer()).has_value());
    });

    // The press before a double-click made the layer under the pointer current.
    auto* filter = new DoubleClickFilter(this, [this](const QMouseEvent& event) {
        if (event.button() != Qt::LeftButton)
            return false;
        const LayerView& view = layerView();
        const Layer& layer = view.stack().currentLayer();
        const IntPoint at = layerView_->clientPoint(event.position());
        const std::int32_t x = view.geometry().convXScr2Bmp(layer, at.x);
        const std::int32_t y = view.geometry().convYScr2Bmp(layer, at.y);
        if (x < 0 || y < 0 || x >= layer.getBitmap().getWidth() || y >= layer.getBitmap().getHeight() ||
            !textLayerRecordOf(layer))
            return false;
        // After the click's own events are through, not inside them.
        QMetaObject::invokeMethod(
            this, [this] { Application::runGuarded([this] { editTextLayerClick(); }); }, Qt::QueuedConnection);
        return true;
    });
    layerView_->installEventFilter(filter);
}

// Any change of a text layer's picture but its own drawing (a filter, a paste, a picture opened
// into it, a rotation) leaves a picture the text settings no longer make: from then on it is an
// ordinary picture layer. Undo and redo swap the whole layer state, record included.
void MainWindow::textLayerPictureChanged(std::int32_t index)
{
    if (history_->isTracking() && !history_->isRecording())
        return;
    if (index >= 0 && index < layerView().stack().count())
        dropTextLayerRecord(layerView().stack().at(index));
}

} // namespace quill
