#pragma once

#include <QStyledItemDelegate>

#include <functional>

namespace quill {

// Draws an icon-mode item with its caption above the picture instead of below it. The caption is
// also where the item is renamed: a double-click on it (or QAbstractItemView::edit) opens a text
// field over it, and leaving the field with another text hands that text to the rename handler;
// the item itself is not written, its owner shows the new name once it has taken it.
// Every item has a frame on its outer pixels: one black pixel, three red when selected.
class CaptionAboveDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Called with the item's row and the text typed; the field starts with the item's
    // Qt::UserRole data (else its caption).
    using RenameHandler = std::function<void(int row, const QString& text)>;
    void setRenameHandler(RenameHandler handler) { renamed_ = std::move(handler); }

    // Where the caption of the item lies within the view's viewport.
    QRect captionRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

  private:
    RenameHandler renamed_;
};

} // namespace quill
