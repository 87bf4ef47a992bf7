#include "app/CaptionAboveDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyle>

#include <algorithm>

namespace quill {

namespace {

// The text the field started with, to tell a rename from a field left as it was.
constexpr const char* startTextProperty = "captionStartText";

QString startText(const QModelIndex& index)
{
    const QVariant name = index.data(Qt::UserRole);
    return name.isValid() ? name.toString() : index.data(Qt::DisplayRole).toString();
}

} // namespace

// Painting and the size hint both take the option from here, so the text and the picture swap
// places in both.
void CaptionAboveDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->decorationPosition = QStyleOptionViewItem::Bottom;
    // Every item as wide as the view's icon size, whatever its picture's shape: items of different
    // widths left a stale frame beside a narrower one when the selection moved.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option->widget))
        option->decorationSize = view->iconSize();
}

// The frame is drawn here rather than by a style sheet, which framed the picture's own rectangle
// too where the picture is narrower than the item.
void CaptionAboveDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem unfocused = option;
    unfocused.state &= ~QStyle::State_HasFocus;
    QStyledItemDelegate::paint(painter, unfocused, index);

    const bool selected = option.state & QStyle::State_Selected;
    const int width = selected ? 3 : 1;
    QRegion frame(option.rect);
    frame -= option.rect.adjusted(width, width, -width, -width);
    painter->save();
    painter->setClipRegion(frame);
    painter->fillRect(option.rect, selected ? Qt::red : Qt::black);
    painter->restore();
}

QRect CaptionAboveDelegate::captionRect(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem styled = option;
    initStyleOption(&styled, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->subElementRect(QStyle::SE_ItemViewItemText, &styled, widget);
}

// A double-click on the caption opens the field once the click has been handled; one on the
// picture goes on to the view (and its doubleClicked signal) as before.
bool CaptionAboveDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index)
{
    if (event->type() == QEvent::MouseButtonDblClick && (index.flags() & Qt::ItemIsEditable)) {
        const auto* click = static_cast<QMouseEvent*>(event);
        auto* view = qobject_cast<QAbstractItemView*>(const_cast<QWidget*>(option.widget));
        if (view && click->button() == Qt::LeftButton && captionRect(option, index).contains(click->position().toPoint())) {
            QMetaObject::invokeMethod(
                view, [view = QPointer(view), item = QPersistentModelIndex(index)] {
                    if (view && item.isValid())
                        view->edit(item);
                },
                Qt::QueuedConnection);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

void CaptionAboveDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* field = qobject_cast<QLineEdit*>(editor);
    if (!field) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QString text = startText(index);
    field->setText(text);
    field->selectAll();
    field->setProperty(startTextProperty, text);
}

void CaptionAboveDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    auto* field = qobject_cast<QLineEdit*>(editor);
    if (!field || !renamed_ || field->text() == field->property(startTextProperty).toString())
        return;
    renamed_(index.row(), field->text());
}

// Over the caption, at least as wide as the item, so that a longer name can be typed in sight.
void CaptionAboveDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const
{
    QRect rect = captionRect(option, index);
    rect.setLeft(option.rect.left());
    rect.setRight(option.rect.right());
    rect.setHeight(std::max(rect.height(), editor->sizeHint().height()));
    editor->setGeometry(rect);
}

} // namespace quill
