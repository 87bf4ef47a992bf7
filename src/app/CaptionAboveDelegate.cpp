#include "app/CaptionAboveDelegate.h"

namespace quill {

// Painting and the size hint both take the option from here, so the text and the picture swap
// places in both.
void CaptionAboveDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    option->decorationPosition = QStyleOptionViewItem::Bottom;
}

} // namespace quill
