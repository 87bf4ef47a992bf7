/*
 * Builds the add or edit dialog for a text layer: a raised panel with the text box, a font button
 * beside a summary label, and three option boxes, with Ok and Cancel below. The font lives in a
 * child FontDialog rather than in the panel. When code shows the dialog, formShow fills that font
 * dialog and the summary label from the edited request or from the stored settings, and
 * buttonFontClick lets the user change the font. request() gathers the controls and the font
 * dialog's choice into one TextLayerRequest. Only buttonOkClick writes back to the settings, so
 * Cancel leaves them as they were.
 */
#include "app/TextLayerDialog.h"

#include "app/Application.h"
#include "app/Settings.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

// Controls are created with a parent and belong to the dialog's object tree.
namespace quill {

namespace {

// The dialog's starting size, which the constructor grows to the layout's size hint when that is
// larger, and its top-left corner as an offset from the primary screen's available area.
constexpr QSize designedSize(400, 265);
constexpr QPoint designedPlace(417, 246);

// Sets the Qt object name and hands the same pointer back, so a control can be created, named and
// stored in one expression.
template <class Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Every option box starts checked; the constructor then replaces that with a stored setting or the
// edited layer's value where it has one.
QCheckBox* makeOption(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = named(new QCheckBox(caption, parent), name);
    box->setChecked(true);
    return box;
}

} // namespace

TextLayerDialog::TextLayerDialog(Settings& settings, QWidget* parent, std::optional<TextLayerRequest> editing)
    : QDialog(parent), settings_(settings), editing_(std::move(editing))
{
    setObjectName(QStringLiteral("textLayerDialog"));
    setWindowTitle(editing_ ? QStringLiteral("Edit Text Layer") : QStringLiteral("Add Text Layer"));

    auto* panel1 = named(new QFrame(this), "panel1");
    panel1->setFrameShape(QFrame::StyledPanel);
    panel1->setFrameShadow(QFrame::Raised);
    auto* textLabel = named(new QLabel(QStringLiteral("Text string"), panel1), "textLabel");
    // A new layer starts with this text in the box; an edited layer's own text replaces it below.
    textEdit = named(new QLineEdit(QStringLiteral("TextEdit"), panel1), "textEdit");
    textLabel->setBuddy(textEdit);
    buttonFont = named(new QPushButton(QStringLiteral("Font"), panel1), "buttonFont");
    buttonFont->setFixedWidth(75);
    labelFont = named(new QLabel(QStringLiteral("EXAMPLE"), panel1), "labelFont");
    boxShadow = makeOption(panel1, "boxShadow", QStringLiteral("Add soft Shadow"));
    boxAntialias = makeOption(panel1, "boxAntialias", QStringLiteral("Antialias Text"));
    boxTransparent = makeOption(panel1, "boxTransparent", QStringLiteral("Transparent background"));
    boxTransparent->setToolTip(QStringLiteral("Only the text and its shadow cover the layers below; "
                                              "otherwise the text sits on a white box"));
    // For a new layer the background box follows the stored setting; when editing, all three boxes
    // are overwritten below, so the edited layer's options win.
    boxTransparent->setChecked(settings_.textTransparentBackground);
    if (editing_) {
        textEdit->setText(editing_->text);
        boxShadow->setChecked(editing_->shadow);
        boxAntialias->setChecked(editing_->antialias);
        boxTransparent->setChecked(editing_->transparentBackground);
    }

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(buttonFont);
    fontRow->addSpacing(5);
    fontRow->addWidget(labelFont, 1);
    auto* panelColumn = new QVBoxLayout(panel1);
    panelColumn->setContentsMargins(8, 8, 16, 8);
    panelColumn->setSpacing(3);
    panelColumn->addWidget(textLabel);
    panelColumn->addWidget(textEdit);
    panelColumn->addSpacing(8);
    panelColumn->addLayout(fontRow);
    panelColumn->addSpacing(16);
    panelColumn->addWidget(boxShadow);
    panelColumn->addSpacing(4);
    panelColumn->addWidget(boxAntialias);
    panelColumn->addSpacing(4);
    panelColumn->addWidget(boxTransparent);
    panelColumn->addStretch(1);

    buttonOk =
        named(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Ok"), this),
              "buttonOk");
    buttonCancel = named(
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), this),
        "buttonCancel");
    buttonOk->setMinimumWidth(97);
    buttonCancel->setMinimumWidth(99);
    buttonOk->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addSpacing(44);
    buttons->addWidget(buttonCancel);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(panel1, 1);
    column->addSpacing(7);
    column->addLayout(buttons);

    // Owned by the dialog and kept between runs, so the font chosen in it stays until formShow
    // fills it again.
    fontDialog = new FontDialog(this);

    connect(buttonFont, &QPushButton::clicked, this, guarded(this, &TextLayerDialog::buttonFontClick));
    connect(buttonOk, &QPushButton::clicked, this, guarded(this, &TextLayerDialog::buttonOkClick));
    // Cancel only closes the dialog; nothing is written to the settings.
    connect(buttonCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Never smaller than the layout needs, even when the fonts make the controls larger than
    // designed.
    resize(designedSize.expandedTo(sizeHint()));
    // primaryScreen can be null when no screen is known; the dialog then keeps the position Qt
    // gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().topLeft() + designedPlace);
}

QString TextLayerDialog::text() const
{
    return textEdit->text();
}

bool TextLayerDialog::shadow() const
{
    return boxShadow->isChecked();
}

bool TextLayerDialog::antialias() const
{
    return boxAntialias->isChecked();
}

bool TextLayerDialog::transparentBackground() const
{
    return boxTransparent->isChecked();
}

TextLayerRequest TextLayerDialog::request() const
{
    // The font fields come from the font dialog, which holds the font set by formShow until the
    // user confirms a new one.
    const FontChoice font = fontChoice();
    TextLayerRequest request;
    request.text = text();
    request.fontName = font.face;
    request.fontSize = font.size;
    request.color = font.color;
    request.fontStyle = font.style;
    request.shadow = shadow();
    request.antialias = antialias();
    request.transparentBackground = transparentBackground();
    return request;
}

void TextLayerDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only a show asked for by code reloads the font, so such a restore does not throw
    // away a font the user already picked.
    if (!event->spontaneous())
        Application::runGuarded([this] { formShow(); });
}

// A text layer being edited shows its own font; a new one the stored font.
void TextLayerDialog::formShow()
{
    const FontChoice stored =
        editing_ ? FontChoice{editing_->fontName, editing_->fontSize, editing_->color, editing_->fontStyle}
                 : FontChoice{settings_.textFontName, settings_.textFontSize, settings_.textColor,
                              settings_.textFontStyle};
    showFontSummary(stored);
    // Setting the font dialog as well keeps the label, request() and the next Font run in
    // agreement.
    fontDialog->setChoice(stored);
}

// The label keeps its own face and size; it takes the font's colour and styles.
void TextLayerDialog::showFontSummary(const FontChoice& font)
{
    // For example, Arial at size 8 reads "Arial, 8".
    labelFont->setText(font.face + QStringLiteral(", ") + QString::number(font.size));
    QFont shown = labelFont->font();
    shown.setBold(font.style.contains(FontStyle::Bold));
    shown.setItalic(font.style.contains(FontStyle::Italic));
    shown.setUnderline(font.style.contains(FontStyle::Underline));
    shown.setStrikeOut(font.style.contains(FontStyle::StrikeOut));
    labelFont->setFont(shown);
    QPalette palette = labelFont->palette();
    // Only the red, green and blue parts of the colour are used; the label shows it opaque.
    palette.setColor(QPalette::WindowText,
                     QColor(colorRed(font.color), colorGreen(font.color), colorBlue(font.color)));
    labelFont->setPalette(palette);
}

// The font dialog keeps what was chosen in it only when it is confirmed.
void TextLayerDialog::buttonFontClick()
{
    // The font dialog may change its choice while it is open, so the choice from before is put
    // back when it is cancelled.
    const FontChoice before = fontDialog->choice();
    if (fontDialog->exec() == QDialog::Accepted)
        showFontSummary(fontDialog->choice());
    else
        fontDialog->setChoice(before);
}

void TextLayerDialog::buttonOkClick()
{
    // The font written back is what the font dialog holds: the stored or edited font, or a newer
    // one the user confirmed. Editing a layer therefore also makes its font the stored one; the
    // shadow and antialias boxes are not stored.
    const FontChoice chosen = fontDialog->choice();
    settings_.textFontName = chosen.face;
    settings_.textFontSize = chosen.size;
    settings_.textColor = chosen.color;
    settings_.textFontStyle = chosen.style;
    settings_.textTransparentBackground = transparentBackground();
    // Closes the dialog with Accepted; the controls keep their values, so request() can still be
    // read after exec returns.
    accept();
}

} // namespace quill
