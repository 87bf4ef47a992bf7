#include "app/MainWindow.h"

#include "app/Application.h"
#include "document/EditHistory.h"
#include "layers/Layer.h"
#include "view/ViewMath.h"

#include <QAction>
#include <QKeySequence>

// The arrow keys on the view nudge the current layer: 1 picture pixel a press, 10 with Shift.
namespace quill {

namespace {

// Presses no further apart than this, on the same layer, are one burst and so one step.
constexpr qint64 nudgeBurstMilliseconds = 1000;

} // namespace

void MainWindow::addNudgeKeys()
{
    const struct {
        Qt::Key key;
        int dx, dy;
    } directions[] = {{Qt::Key_Left, -1, 0}, {Qt::Key_Right, 1, 0}, {Qt::Key_Up, 0, -1}, {Qt::Key_Down, 0, 1}};
    for (const auto& direction : directions) {
        for (const int step : {1, 10}) {
            auto* action = new QAction(layerView_);
            action->setShortcut(QKeySequence(step == 1 ? QKeyCombination(direction.key)
                                                       : QKeyCombination(Qt::ShiftModifier, direction.key)));
            // Only while the view has the focus: elsewhere the arrows move through lists and sliders.
            action->setShortcutContext(Qt::WidgetShortcut);
            const int dx = direction.dx * step;
            const int dy = direction.dy * step;
            connect(action, &QAction::triggered, this,
                    [this, dx, dy] { Application::runGuarded([&] { nudgeCurrentLayer(dx, dy); }); });
            layerView_->addAction(action);
        }
    }
}

void MainWindow::nudgeCurrentLayer(int dx, int dy)
{
    LayerView& view = layerView();
    const std::int32_t index = view.stack().current();
    Layer& layer = view.stack().currentLayer();
    if (layer.locked)
        return;
    const bool sameBurst = lastNudge_.isValid() && !lastNudge_.hasExpired(nudgeBurstMilliseconds) &&
                           nudgedLayer_ == &layer && history_->mergeGroup() == nudgeGroup_;
    if (!sameBurst)
        nudgeGroup_ = history_->startMergeGroup();
    lastNudge_.start();
    nudgedLayer_ = &layer;
    history_->record(
        QStringLiteral("Move Layer"),
        [&] {
            layer.originX = clampToInt32(std::int64_t(layer.originX) + dx);
            layer.originY = clampToInt32(std::int64_t(layer.originY) + dy);
            view.layerChanged(index, StackChange::Kind::Properties);
        },
        nudgeGroup_);
}

} // namespace quill
