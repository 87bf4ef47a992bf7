#pragma once

#include "app/FontDialog.h"
#include "app/TextLayer.h"

#include <QDialog>

#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quill {

struct Settings;

// "Add Text Layer": the text, its font and the shadow, antialias and background options. It shows
// the stored text font and background option and writes the chosen ones back to the settings on
// "Ok" only. Given a text layer's request, it is "Edit Text Layer", filled in from that instead.
class TextLayerDialog : public QDialog {
    Q_OBJECT

  public:
    TextLayerDialog(Settings& settings, QWidget* parent = nullptr,
                    std::optional<TextLayerRequest> editing = std::nullopt);

    QString text() const;
    bool shadow() const;
    bool antialias() const;
    bool transparentBackground() const;
    FontChoice fontChoice() const { return fontDialog->choice(); }
    // Everything the dialog asks for.
    TextLayerRequest request() const;

    void buttonFontClick();
    void buttonOkClick();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void formShow();
    void showFontSummary(const FontChoice& font);

    Settings& settings_;
    std::optional<TextLayerRequest> editing_;
    QLineEdit* textEdit = nullptr;
    QPushButton* buttonFont = nullptr;
    QLabel* labelFont = nullptr;
    QCheckBox* boxShadow = nullptr;
    QCheckBox* boxAntialias = nullptr;
    QCheckBox* boxTransparent = nullptr;
    QPushButton* buttonOk = nullptr;
    QPushButton* buttonCancel = nullptr;
    FontDialog* fontDialog = nullptr;
};

} // namespace quill
