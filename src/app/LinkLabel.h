#pragma once

#include <QLabel>

namespace quill {

// A label that reads as a link (blue, underlined, a hand over it) and reports a click.
class LinkLabel : public QLabel {
    Q_OBJECT

  public:
    LinkLabel(const QString& text, QWidget* parent = nullptr);

  signals:
    void clicked();

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace quill
