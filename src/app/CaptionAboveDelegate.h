#pragma once

#include <QStyledItemDelegate>

namespace quill {

// Draws an icon-mode item with its caption above the picture instead of below it.
class CaptionAboveDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace quill
