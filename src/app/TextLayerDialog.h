#pragma once

#include "app/FontDialog.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quill {

struct Settings;

// "Add Text Layer": the text, its font and the shadow and antialias options. It shows the stored
// text font and writes the chosen one back to the settings on "Ok" only.
class TextLayerDialog : public QDialog {
    Q_OBJECT

  public:
    TextLayerDialog(Settings& settings, QWidget* parent = nullptr);

    QString text() const;
    bool shadow() const;
    bool antialias() const;
    FontChoice fontChoice() const { return fontDialog->choice(); }

    void buttonFontClick();
    void buttonOkClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void formShow();
    void showFontSummary(const FontChoice& font);

    Settings& settings_;
    QLineEdit* textEdit = nullptr;
    QPushButton* buttonFont = nullptr;
    QLabel* labelFont = nullptr;
    QCheckBox* boxShadow = nullptr;
    QCheckBox* boxAntialias = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* buttonCancel = nullptr;
    FontDialog* fontDialog = nullptr;
};

} // namespace quill
