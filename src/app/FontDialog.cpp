/*
 * A dialog for picking a font face, size, colour and four style flags, with a sample label redrawn
 * on every change. The controls hold the choice except the colour, which lives in color_ because a
 * push button keeps no colour value. choice() reads the controls into a FontChoice, setChoice()
 * writes one into them, and the constructor ends by applying a default FontChoice so everything
 * starts from its defaults.
 */
#include "app/FontDialog.h"

#include "app/Settings.h"

#include <QCheckBox>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Controls are created with a parent and belong to the dialog's object tree.
namespace quill {

namespace {

QColor toQColor(Color c)
{
    return QColor(colorRed(c), colorGreen(c), colorBlue(c));
}

// Only red, green and blue cross over; the QColor's alpha is dropped.
Color fromQColor(const QColor& c)
{
    return makeColor(std::uint8_t(c.red()), std::uint8_t(c.green()), std::uint8_t(c.blue()));
}

QCheckBox* makeStyleBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QCheckBox(caption, parent);
    // The object name lets findChild reach each box by name.
    box->setObjectName(QLatin1String(name));
    return box;
}

} // namespace

FontDialog::FontDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fontDialog"));
    setWindowTitle(QStringLiteral("Font"));

    comboFace = new QComboBox(this);
    comboFace->setObjectName(QStringLiteral("comboFace"));
    comboFace->addItems(QFontDatabase::families());
    spinSize = new QSpinBox(this);
    spinSize->setObjectName(QStringLiteral("spinSize"));
    // QSpinBox clamps an out-of-range value, so setChoice with a size above maxFontSize shows
    // maxFontSize, and choice() then returns that.
    spinSize->setRange(minFontSize, maxFontSize);

    auto* effects = new QGroupBox(QStringLiteral("Style"), this);
    boxBold = makeStyleBox(effects, "boxBold", QStringLiteral("Bold"));
    boxItalic = makeStyleBox(effects, "boxItalic", QStringLiteral("Italic"));
    boxUnderline = makeStyleBox(effects, "boxUnderline", QStringLiteral("Underline"));
    boxStrikeOut = makeStyleBox(effects, "boxStrikeOut", QStringLiteral("Strikeout"));
    auto* effectsGrid = new QGridLayout(effects);
    effectsGrid->addWidget(boxBold, 0, 0);
    effectsGrid->addWidget(boxItalic, 0, 1);
    effectsGrid->addWidget(boxUnderline, 1, 0);
    effectsGrid->addWidget(boxStrikeOut, 1, 1);

    buttonColor = new QPushButton(QStringLiteral("Color..."), this);
    buttonColor->setObjectName(QStringLiteral("buttonColor"));
    labelSample = new QLabel(QStringLiteral("AaBbYyZz"), this);
    labelSample->setObjectName(QStringLiteral("labelSample"));
    labelSample->setAlignment(Qt::AlignCenter);
    labelSample->setMinimumHeight(60);
    labelSample->setFrameShape(QFrame::StyledPanel);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Font:"), comboFace);
    form->addRow(QStringLiteral("Size:"), spinSize);
    form->addRow(QStringLiteral("Color:"), buttonColor);
    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(effects);
    column->addWidget(labelSample);
    column->addWidget(buttons);

    connect(buttonColor, &QPushButton::clicked, this, &FontDialog::buttonColorClick);
    connect(comboFace, &QComboBox::currentTextChanged, this, &FontDialog::showSample);
    connect(spinSize, &QSpinBox::valueChanged, this, &FontDialog::showSample);
    // Each control change redraws the sample, so setChoice triggers several redraws before its own
    // final one.
    for (QCheckBox* box : {boxBold, boxItalic, boxUnderline, boxStrikeOut})
        connect(box, &QCheckBox::toggled, this, &FontDialog::showSample);
    // Also sets color_, which has no initializer of its own here, and draws the first swatch.
    setChoice(FontChoice{});
}

FontChoice FontDialog::choice() const
{
    FontChoice choice;
    choice.face = comboFace->currentText();
    choice.size = spinSize->value();
    choice.color = color_;
    if (boxBold->isChecked())
        choice.style.insert(FontStyle::Bold);
    if (boxItalic->isChecked())
        choice.style.insert(FontStyle::Italic);
    if (boxUnderline->isChecked())
        choice.style.insert(FontStyle::Underline);
    if (boxStrikeOut->isChecked())
        choice.style.insert(FontStyle::StrikeOut);
    return choice;
}

void FontDialog::setChoice(const FontChoice& choice)
{
    // A non-editable QComboBox selects only existing items, so a face missing from the installed
    // families is put first in the list so that it can be selected.
    if (comboFace->findText(choice.face) < 0)
        comboFace->insertItem(0, choice.face);
    comboFace->setCurrentText(choice.face);
    spinSize->setValue(choice.size);
    boxBold->setChecked(choice.style.contains(FontStyle::Bold));
    boxItalic->setChecked(choice.style.contains(FontStyle::Italic));
    boxUnderline->setChecked(choice.style.contains(FontStyle::Underline));
    boxStrikeOut->setChecked(choice.style.contains(FontStyle::StrikeOut));
    // The colour has no control whose signal would redraw, so the swatch and sample are updated by
    // hand below.
    color_ = choice.color;
    showColor();
    showSample();
}

void FontDialog::buttonColorClick()
{
    const QColor chosen = QColorDialog::getColor(toQColor(color_), this, QStringLiteral("Color"));
    // getColor returns an invalid colour when the user cancels, which keeps the old colour.
    if (!chosen.isValid())
        return;
    color_ = fromQColor(chosen);
    showColor();
    showSample();
}

void FontDialog::showColor()
{
    // A plain 16 by 16 square of the colour, shown as the button's icon.
    QPixmap swatch(16, 16);
    swatch.fill(toQColor(color_));
    buttonColor->setIcon(QIcon(swatch));
}

void FontDialog::showSample()
{
    const FontChoice current = choice();
    QFont font(current.face);
    // Example: a chosen size of 72 shows the sample at 48 points while choice() still returns 72,
    // so a large size does not grow the label.
    font.setPointSize(std::min(current.size, 48));
    font.setBold(current.style.contains(FontStyle::Bold));
    font.setItalic(current.style.contains(FontStyle::Italic));
    font.setUnderline(current.style.contains(FontStyle::Underline));
    font.setStrikeOut(current.style.contains(FontStyle::StrikeOut));
    labelSample->setFont(font);
    QPalette palette = labelSample->palette();
    // QLabel draws its text in the WindowText role, so this colours the sample text.
    palette.setColor(QPalette::WindowText, toQColor(color_));
    labelSample->setPalette(palette);
}

} // namespace quill
