/*
 * Builds the fixed-size suggestions dialog in code. It has a raised panel with a message and a
 * clickable label showing supportAddress() in capitals, a "Don't show this message." check box
 * read and set through dontShowAgain and setDontShowAgain, and a default OK button that accepts. A
 * click on the label opens the link that suggestionsMailLink builds from the version text the
 * dialog was given.
 */
#include "app/SuggestionsDialog.h"

#include "app/Application.h"
#include "app/LinkLabel.h"
#include "app/Links.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

// Controls are created with a parent and belong to the dialog's object tree.
namespace quill {

namespace {

constexpr QSize designedSize(343, 182);

template <class Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

SuggestionsDialog::SuggestionsDialog(const QString& versionString, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), versionString_(versionString)
{
    setObjectName(QStringLiteral("suggestionsDialog"));
    setWindowTitle(QStringLiteral("Suggestions"));

    auto* panel1 = named(new QFrame(this), "panel1");
    panel1->setFrameShape(QFrame::StyledPanel);
    panel1->setFrameShadow(QFrame::Raised);
    auto* label1 = named(
        new QLabel(QStringLiteral("We can add any feature in the program.\nContact us:"), panel1), "label1");
    label2 = named(new LinkLabel(supportAddress().toUpper(), panel1), "label2");
    auto* panelColumn = new QVBoxLayout(panel1);
    panelColumn->setContentsMargins(8, 8, 8, 8);
    panelColumn->addWidget(label1);
    panelColumn->addWidget(label2);

    checkBox1 = named(new QCheckBox(QStringLiteral("Don't show this message."), this), "checkBox1");
    buttonOk =
        named(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("Ok"), this),
              "buttonOk");
    // As the default button, OK is the one Enter presses.
    buttonOk->setDefault(true);
    buttonOk->setMinimumWidth(97);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(panel1, 1);
    column->addSpacing(7);
    column->addWidget(checkBox1);
    column->addSpacing(8);
    column->addWidget(buttonOk, 0, Qt::AlignHCenter);

    connect(label2, &LinkLabel::clicked, this, guarded(this, &SuggestionsDialog::label2Click));
    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    // The designed 343 × 182 size is a minimum. A larger size hint grows it, so the controls are
    // not cut, and the result is then fixed.
    setFixedSize(designedSize.expandedTo(sizeHint()));
    // Centred on the primary screen's available area. With no primary screen, the window keeps the
    // position it was given.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool SuggestionsDialog::dontShowAgain() const
{
    return checkBox1->isChecked();
}

void SuggestionsDialog::setDontShowAgain(bool value)
{
    checkBox1->setChecked(value);
}

void SuggestionsDialog::label2Click()
{
    openLink(suggestionsMailLink(versionString_));
}

} // namespace quill
