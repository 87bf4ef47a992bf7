#include "app/MainWindow.h"

#include "app/Application.h"
#include "document/Document.h"
#include "document/EditHistory.h"

#include <QListWidget>
#include <QMetaObject>

#include <algorithm>
#include <utility>

// The window follows the view's stack. Commands change the stack and nothing else; the changes it
// raises are noted here and the panel, the thumbnails and the selection follow from them once the
// command's turn of the event loop is over, however many changes the command made.
namespace quill {

void MainWindow::followStackChanges()
{
    layerView_->setStackChangeHandler([this](const StackChange& change) { stackChanged(change); });
}

void MainWindow::stackChanged(const StackChange& change)
{
    using Kind = StackChange::Kind;
    switch (change.kind) {
    case Kind::Inserted:
    case Kind::Removed:
    case Kind::Moved:
    case Kind::Replaced:
        pending_.list = true;
        pending_.pictures.clear();
        pending_.settings.clear();
        break;
    case Kind::Picture:
        textLayerPictureChanged(change.index);
        if (!pending_.list && change.index >= 0 && change.index < layerView().stack().count()) {
            const Layer* layer = &layerView().stack().at(change.index);
            if (std::find(pending_.pictures.begin(), pending_.pictures.end(), layer) == pending_.pictures.end())
                pending_.pictures.push_back(layer);
        }
        break;
    case Kind::Current:
        pending_.selection = true;
        break;
    case Kind::Properties:
        if (!pending_.list && change.index >= 0 && change.index < layerView().stack().count()) {
            const Layer* layer = &layerView().stack().at(change.index);
            if (std::find(pending_.settings.begin(), pending_.settings.end(), layer) == pending_.settings.end())
                pending_.settings.push_back(layer);
        }
        break;
    }
    // A change outside every step (made by no command, nor by undo or redo) still changes the
    // document; the history marks the changes it takes itself.
    if (change.kind != Kind::Current && markUntrackedChanges_ && !history_->isTracking())
        document_->markModified();
    if (std::exchange(pending_.queued, true))
        return;
    QMetaObject::invokeMethod(
        this, [this] { Application::runGuarded([this] { refreshFromStack(); }); }, Qt::QueuedConnection);
}

// The panel always shows the current layer, so every change refreshes it: a change of the current
// layer's settings or place, or another layer becoming current.
void MainWindow::refreshFromStack()
{
    PendingRefresh pending = std::exchange(pending_, {});
    if (pending.list || thumbnailGrid->count() != layerView().stack().count()) {
        updateLayerList();
    } else {
        for (const Layer* layer : pending.pictures) {
            const int index = layerView().stack().indexOf(layer);
            if (index >= 0)
                updateThumbnail(index);
        }
        for (const Layer* layer : pending.settings) {
            const int index = layerView().stack().indexOf(layer);
            if (index >= 0)
                updateThumbnailCaption(index);
        }
        // A click on a thumbnail made its layer current already and keeps a multiple selection.
        if (pending.selection && thumbnailGrid->currentRow() != layerView().stack().current())
            selectThumbnail(layerView().stack().current());
    }
    updateLayerPanel();
}

} // namespace quill
