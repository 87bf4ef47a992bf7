#pragma once

#include "app/FontStyle.h"
#include "pixels/PixelTypes.h"

#include <cstdint>

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace quill {

// A font as the font dialog offers it: face, size in points, colour and styles.
struct FontChoice {
    QString face = QStringLiteral("MS Sans Serif");
    std::int32_t size = 8;
    Color color = 0;
    FontStyles style;
    friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

// The font dialog: face, size, bold, italic, underline, strike-out and colour, with a sample.
// The toolkit's own font dialog offers no colour.
class FontDialog : public QDialog {
    Q_OBJECT

  public:
    explicit FontDialog(QWidget* parent = nullptr);

    FontChoice choice() const;
    // A face the font list does not hold is added to it, so it is kept as it is named.
    void setChoice(const FontChoice& choice);

  private:
    void buttonColorClick();
    void showColor();
    void showSample();

    Color color_ = 0;
    QComboBox* comboFace = nullptr;
    QSpinBox* spinSize = nullptr;
    QCheckBox* boxBold = nullptr;
    QCheckBox* boxItalic = nullptr;
    QCheckBox* boxUnderline = nullptr;
    QCheckBox* boxStrikeOut = nullptr;
    QPushButton* buttonColor = nullptr;
    QLabel* labelSample = nullptr;
};

} // namespace quill
