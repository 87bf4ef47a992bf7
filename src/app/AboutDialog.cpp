/*
 * Builds the about box: a strip of four generated pictures of overlapping translucent sheets, a
 * raised box holding a grid of captions and values split by sunken lines, and a centred default OK
 * button, all stacked in one vertical column. The two link labels' clicks reach label7Click and
 * label9Click through guarded(), so an exception while opening a link is reported by the
 * application instead of crossing the toolkit's frames. Both handlers build their link from the
 * version string kept at construction. The final size is fixed to the larger of the designed size
 * and the layout's hint in each dimension.
 */
#include "app/AboutDialog.h"

#include "app/Application.h"
#include "app/LinkLabel.h"
#include "app/Links.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Controls are created with a parent and belong to the dialog's object tree.
namespace quill {

namespace {

// The dialog's smallest fixed size; where the layout's hint is larger in a dimension, the hint
// wins (see the last step of the constructor).
constexpr QSize designedSize(312, 344);
// Both the pixmap size and its label's fixed size, so each picture fills its label exactly.
constexpr QSize pictureSize(69, 68);
const QColor boxColour(204, 238, 255);

// Sets the object name and returns the same pointer, so creating, naming and keeping a control fit
// in one expression.
template <class Widget> Widget* named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QFont bold(QFont font)
{
    font.setBold(true);
    return font;
}

// The panel's pictures: two overlapping translucent sheets, a different pair of colours in each,
// as layers stack in the program.
QPixmap stackedSheets(int index)
{
    // One colour pair per picture, back sheet first; index must be 0 to 3, which is the range the
    // constructor's loop passes.
    static const QColor colours[][2] = {{QColor(230, 60, 60), QColor(60, 120, 230)},
                                        {QColor(240, 180, 40), QColor(40, 170, 90)},
                                        {QColor(150, 70, 200), QColor(240, 120, 40)},
                                        {QColor(40, 160, 200), QColor(220, 60, 150)}};
    QPixmap picture(pictureSize);
    // Transparent fill so that the area outside the two sheets shows the panel behind the label.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    // With alphas 200 and 170 the front sheet lets the back show through where they overlap: the
    // rectangles span x 6–46, y 6–42 and x 22–62, y 24–60, so they share x 22–46, y 24–42.
    QColor back = colours[index][0], front = colours[index][1];
    back.setAlpha(200);
    front.setAlpha(170);
    painter.setBrush(back);
    painter.drawRoundedRect(QRectF(6, 6, 40, 36), 4, 4);
    painter.setBrush(front);
    painter.drawRoundedRect(QRectF(22, 24, 40, 36), 4, 4);
    return picture;
}

QFrame* makeLine(QWidget* parent, const char* name)
{
    // A sunken horizontal rule; the grid places each one across both columns.
    auto* line = named(new QFrame(parent), name);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

AboutDialog::AboutDialog(const QString& versionString, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      versionString_(versionString)
{
    setObjectName(QStringLiteral("aboutDialog"));
    setWindowTitle(QStringLiteral("About"));
    // The window colour in the palette, together with autoFillBackground, paints the dialog's
    // background in boxColour.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, boxColour);
    setPalette(colours);
    setAutoFillBackground(true);

    auto* panel1 = named(new QFrame(this), "panel1");
    panel1->setFrameShape(QFrame::StyledPanel);
    panel1->setFrameShadow(QFrame::Sunken);
    auto* pictures = new QHBoxLayout(panel1);
    // Margins are left 8, top 5, right 8 and bottom 0.
    pictures->setContentsMargins(8, 5, 8, 0);
    for (int i = 0; i < 4; ++i) {
        auto* image = new QLabel(panel1);
        image->setObjectName(QStringLiteral("image%1").arg(i + 1));
        image->setPixmap(stackedSheets(i));
        image->setFixedSize(pictureSize);
        pictures->addWidget(image);
    }

    auto* bevel1 = named(new QFrame(this), "bevel1");
    bevel1->setFrameShape(QFrame::Box);
    bevel1->setFrameShadow(QFrame::Raised);
    auto* label1 = named(new QLabel(QStringLiteral("Product Name :"), bevel1), "label1");
    auto* label2 = named(new QLabel(QStringLiteral("Quillmoor"), bevel1), "label2");
    label2->setFont(bold(label2->font()));
    auto* label3 = named(new QLabel(QStringLiteral("Version :"), bevel1), "label3");
    label4 = named(new QLabel(versionString, bevel1), "label4");
    label4->setFont(bold(label4->font()));
    auto* label5 = named(new QLabel(QStringLiteral("Copyright \u00A9 Brindlecote."), bevel1), "label5");
    auto* label6 = named(new QLabel(QStringLiteral("All rights reserved."), bevel1), "label6");
    auto* homePage = named(new QLabel(QStringLiteral("Home Page :"), bevel1), "homePage");
    label7 = named(new LinkLabel(QStringLiteral("www.brindlecote.example/quillmoor"), bevel1), "label7");
    label7->setFont(bold(label7->font()));
    auto* label8 = named(new QLabel(QStringLiteral("Support :"), bevel1), "label8");
    label9 = named(new LinkLabel(supportAddress(), bevel1), "label9");
    label9->setFont(bold(label9->font()));

    // Column 0 holds captions and column 1 their values; stretching column 1 gives any extra width
    // to the values.
    auto* grid = new QGridLayout(bevel1);
    grid->setContentsMargins(10, 12, 10, 12);
    grid->setColumnStretch(1, 1);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(label2, 0, 1);
    grid->addWidget(label3, 1, 0);
    grid->addWidget(label4, 1, 1);
    grid->addWidget(makeLine(bevel1, "bevel2"), 2, 0, 1, 2);
    // Row 3 holds no widget; its minimum height leaves a 12-pixel gap between the first rule and
    // the rights notice.
    grid->setRowMinimumHeight(3, 12);
    grid->addWidget(label5, 4, 0, 1, 2);
    grid->addWidget(label6, 5, 0, 1, 2);
    grid->addWidget(makeLine(bevel1, "bevel3"), 6, 0, 1, 2);
    grid->addWidget(homePage, 7, 0);
    grid->addWidget(label7, 7, 1);
    grid->addWidget(label8, 8, 0);
    grid->addWidget(label9, 8, 1);

    // The button carries the style's standard OK icon; as the default button it is triggered by
    // Enter.
    buttonOk =
        named(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this),
              "buttonOk");
    buttonOk->setDefault(true);
    buttonOk->setMinimumWidth(75);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(panel1);
    // Stretch 1 gives extra height to the boxed grid, while the picture strip and the button keep
    // their hinted heights.
    column->addWidget(bevel1, 1);
    column->addWidget(buttonOk, 0, Qt::AlignHCenter);

    connect(label7, &LinkLabel::clicked, this, guarded(this, &AboutDialog::label7Click));
    connect(label9, &LinkLabel::clicked, this, guarded(this, &AboutDialog::label9Click));
    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);
    // This runs last because sizeHint reflects the layouts and fonts set above; fixing the size
    // also stops the user from resizing the box.
    setFixedSize(designedSize.expandedTo(sizeHint()));
}

void AboutDialog::label7Click()
{
    openLink(webPageLink(versionString_));
}

void AboutDialog::label9Click()
{
    openLink(feedbackMailLink(versionString_));
}

} // namespace quill
