#include "app/MainWindow.h"

#include "app/Application.h"
#include "document/EditHistory.h"
#include "pixels/Bitmap.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QSlider>

// Undo and redo: the history of the stack, its two menu items and the refresh after a step.
namespace quill {

// "Undo <step>" and "Redo <step>" at the top of the Edit menu. The history is made here, with the
// menus, because the items need it; it follows the document once that exists.
void MainWindow::addUndoCommands(QMenu* edit)
{
    history_ = new EditHistory(layerView().stack(), this);
    history_->setAfterStep([this] { refreshAfterUndo(); });

    QAction* undo = history_->undoStack().createUndoAction(this, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("undoAction"));
    undo->setShortcuts(QKeySequence::Undo);
    QAction* redo = history_->undoStack().createRedoAction(this, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("redoAction"));
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        if (!redoKeys.contains(key))
            redoKeys << key;
    redo->setShortcuts(redoKeys);
    edit->addAction(undo);
    edit->addAction(redo);
    edit->addSeparator();
}

void MainWindow::editCurrentLayer(const QString& step, const std::function<bool(Layer&)>& write,
                                  const QSlider* slider)
{
    std::optional<std::uint64_t> group;
    if (slider && slider->isSliderDown())
        group = history_->mergeGroup();
    bool changed = false;
    history_->record(
        step,
        [&] {
            changed = write(layerView().stack().currentLayer());
            // The stack raises the change within the step, and the view repaints.
            if (changed)
                layerView().layerChanged(layerView().stack().current(), StackChange::Kind::Properties);
        },
        group);
    if (!changed)
        layerView().update();
}

std::function<void()> MainWindow::pictureCommand(const QString& step, void (MainWindow::*handler)())
{
    return [this, step, handler] {
        Application::runGuarded([&] { history_->record(step, [&] { (this->*handler)(); }); });
    };
}

void MainWindow::keepPictureBefore(Layer& layer, std::unique_ptr<Bitmap> before)
{
    if (&layer == alphaPlaneAddedTo_)
        before->setAlphaChannel(nullptr);
    history_->keepPicture(layer, std::move(before));
}

} // namespace quill
