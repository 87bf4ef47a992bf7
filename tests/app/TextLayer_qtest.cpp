#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "app/FontDialog.h"
#include "app/MainWindow.h"
#include "app/ModalDialogs.h"
#include "app/TextLayer.h"
#include "app/WindowTestMain.h"
#include "app/WindowTestSupport.h"
#include "pixels/Bitmap.h"
#include "vector/TextFont.h"
#include "vector/VectorView.h"

using quill::FontChoice;
using quill::FontStyle;
using quill::MainWindow;

using windowtest::menuItem;
using windowtest::programStore;

namespace {

// How the dialog is to be filled in; the font is set in the font dialog and confirmed there.
struct DialogInput {
    QString text = QStringLiteral("TextEdit");
    std::optional<FontChoice> font;
    bool shadow = true;
    bool antialias = true;
    bool ok = true;
};

// A shown and activated main window (its view holds one 1 × 1 picture) that never shows the
// suggestions dialog.
struct Program {
    Program()
    {
        window.resize(900, 700);
        window.show();
    }

    bool activated()
    {
        return QTest::qWaitForWindowExposed(&window) && QTest::qWaitFor([this] {
                   return window.findChild<QListWidget*>("thumbnailGrid")->count() == 1;
               });
    }

    // "Add Text Layer", answered as the input says.
    void addTextLayer(const DialogInput& input)
    {
        answerModal(QStringLiteral("textLayerDialog"), [input](QDialog& dialog) {
            childOf<QLineEdit>(dialog, "textEdit")->setText(input.text);
            childOf<QCheckBox>(dialog, "boxShadow")->setChecked(input.shadow);
            childOf<QCheckBox>(dialog, "boxAntialias")->setChecked(input.antialias);
            if (input.font) {
                answerModal(QStringLiteral("fontDialog"), [font = *input.font](QDialog& fonts) {
                    static_cast<quill::FontDialog&>(fonts).setChoice(font);
                    fonts.accept();
                });
                childOf<QPushButton>(dialog, "buttonFont")->click();
            }
            childOf<QPushButton>(dialog, input.ok ? "buttonOk" : "buttonCancel")->click();
        });
        menuItem(window.menuBar(), QStringLiteral("Add Text Layer"))->trigger();
    }

    quill::VectorView& view() { return window.vectorView(); }
    QImage& topPicture()
    {
        return *view().stack().at(view().stack().count() - 1).getBitmap().getPlatformBitmap();
    }

    static bool noSuggestions()
    {
        programStore().setValue(QStringLiteral("Options/ShowSuggestions"), 0);
        return true;
    }

    bool prepared = noSuggestions(); // before the window reads the settings
    MainWindow window;
};

QFontMetrics metricsOf(const QString& face, int points)
{
    quill::TextLayerRequest request;
    request.fontName = face;
    request.fontSize = points;
    const quill::FontDescription font = quill::textLayerFont(request).description;
    return QFontMetrics(quill::toolkitFont(font, font.height));
}

QRgb rgbOf(quill::Color c)
{
    return qRgb(quill::colorRed(c), quill::colorGreen(c), quill::colorBlue(c));
}

} // namespace

class TextLayerTest : public QObject {
    Q_OBJECT

  private slots:
    void init()
    {
        QSettings store = programStore();
        store.clear();
        store.sync();
    }

    // Cancel adds no layer and keeps the settings, even after a font was confirmed.
    void cancelAddsNothing()
    {
        Program program;
        QVERIFY(program.activated());
        const quill::Settings before = program.window.settings();
        program.addTextLayer(
            {.font = FontChoice{QStringLiteral("DejaVu Sans"), 20, 0xFF, {FontStyle::Bold}}, .ok = false});
        QCOMPARE(program.view().stack().count(), 1);
        QCOMPARE(program.window.settings().textFontName, before.textFontName);
        QCOMPARE(program.window.settings().textFontSize, before.textFontSize);
        QVERIFY(program.window.settings().textFontStyle == before.textFontStyle);
    }

    // The stored face and size are shown as "face, size" in the stored colour and style.
    void dialogShowsTheStoredFont()
    {
        {
            QSettings store = programStore();
            store.setValue(QStringLiteral("Text/Font name"), QStringLiteral("Liberation Serif"));
            store.setValue(QStringLiteral("Text/Font size"), 12);
            store.setValue(QStringLiteral("Text/Color"), 255);
            store.setValue(QStringLiteral("Text/Font style"), QStringLiteral("0110"));
        }
        Program program;
        QVERIFY(program.activated());
        QString caption;
        QColor colour;
        QFont shown;
        FontChoice offered;
        answerModal(QStringLiteral("textLayerDialog"), [&](QDialog& dialog) {
            const auto* label = childOf<QLabel>(dialog, "labelFont");
            caption = label->text();
            colour = label->palette().color(QPalette::WindowText);
            shown = label->font();
            offered = childOf<quill::FontDialog>(dialog, "fontDialog")->choice();
            dialog.reject();
        });
        menuItem(program.window.menuBar(), QStringLiteral("Add Text Layer"))->trigger();
        QCOMPARE(caption, QStringLiteral("Liberation Serif, 12"));
        QCOMPARE(colour, QColor(255, 0, 0));
        QVERIFY(!shown.bold() && shown.italic() && shown.underline() && !shown.strikeOut());
        QVERIFY((offered == FontChoice{QStringLiteral("Liberation Serif"),
                                       12,
                                       255,
                                       {FontStyle::Italic, FontStyle::Underline}}));
    }

    // "abc" in Arial 8 with both options off, over the 1 × 1 picture of a fresh start: a picture
    // (width + 15) × 18, white but for the background pixel at the top left and the glyphs, which are
    // drawn straight in inside the box (0, 0) to (width + 9, 12).
    void smallTextLayerSizes()
    {
        Program program;
        QVERIFY(program.activated());
        program.addTextLayer({.text = QStringLiteral("abc"),
                              .font = FontChoice{QStringLiteral("Arial"), 8, 0, {}},
                              .shadow = false,
                              .antialias = false});
        QCOMPARE(program.view().stack().count(), 2);
        QCOMPARE(program.view().stack().current(), 1);
        QCoreApplication::processEvents(); // the list follows the stack
        QCOMPARE(program.window.findChild<QListWidget*>("thumbnailGrid")->count(), 2);
        QCOMPARE(program.view().getObjectsCount(), 0);

        const int width = metricsOf(QStringLiteral("Arial"), 8).horizontalAdvance(QStringLiteral("abc"));
        const QImage& picture = program.topPicture();
        QCOMPARE(picture.size(), QSize(width + 15, 18));
        const quill::VectorObject& box = program.view().getObject(quill::VectorView::templateIndex);
        QCOMPARE(QRect(QPoint(box.left, box.top), QPoint(box.right, box.bottom)),
                 QRect(QPoint(0, 0), QPoint(width + 9, 12)));

        QCOMPARE(picture.pixel(0, 0), rgbOf(program.view().getBackground()));
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                if ((x == 0 && y == 0) || picture.pixel(x, y) == qRgb(255, 255, 255))
                    continue;
                QVERIFY2(x < width + 9 && y < 12, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
                ++inked;
            }
        QVERIFY(inked > 20);
    }

    // An empty text gives the default caption.
    void emptyTextGivesTheDefaultCaption()
    {
        Program program;
        QVERIFY(program.activated());
        program.addTextLayer({.text = QString(), .font = FontChoice{QStringLiteral("Arial"), 8, 0, {}}});
        const int width =
            metricsOf(QStringLiteral("Arial"), 8).horizontalAdvance(quill::defaultTextCaption());
        QCOMPARE(program.topPicture().width(), width + 15);
        QCOMPARE(program.view().getObject(quill::VectorView::templateIndex).text,
                 quill::defaultTextCaption());
    }

    // A 72-point line is taller than the point size: the picture takes the line's height plus 10,
    // so nothing is cut and the ink keeps clear of the box's edges. With shadow and antialiasing,
    // white text gets a dark halo and soft edges.
    void largeFontIsNotClipped()
    {
        Program program;
        QVERIFY(program.activated());
        program.addTextLayer({.text = QStringLiteral("Hgjq"),
                              .font = FontChoice{QStringLiteral("Arial"), 72, 0, {}},
                              .shadow = false,
                              .antialias = false});
        const int lineHeight = metricsOf(QStringLiteral("Arial"), 72).height();
        QVERIFY(lineHeight > 72 + 4);
        const QImage picture = program.topPicture().copy();
        QCOMPARE(picture.height(), lineHeight + 10);
        const int boxBottom = picture.height() - 6; // inclusive; the line is laid out above it
        int top = picture.height(), bottom = -1;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 1; x < picture.width(); ++x)
                if (qGray(picture.pixel(x, y)) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        QVERIFY2(top > 0 && bottom < boxBottom - 1,
                 qPrintable(QStringLiteral("ink from row %1 to %2").arg(top).arg(bottom)));

        program.addTextLayer(
            {.text = QStringLiteral("Hgjq"), .font = FontChoice{QStringLiteral("Arial"), 72, 0xFFFFFF, {}}});
        const QImage& soft = program.topPicture();
        QCOMPARE(soft.size(), picture.size());
        int shadowed = 0, glyph = 0;
        for (int y = 0; y < soft.height(); ++y)
            for (int x = 1; x < soft.width(); ++x) {
                const int grey = qGray(soft.pixel(x, y));
                shadowed += grey < 200 && qGray(picture.pixel(x, y)) == 255;
                glyph +=
                    grey >= 254 && qGray(picture.pixel(x, y)) < 128; // 255 drawn through alpha can give 254
            }
        QVERIFY2(shadowed > 1000, qPrintable(QString::number(shadowed)));
        QVERIFY2(glyph > 1000, qPrintable(QString::number(glyph)));
    }

    // The font chosen and confirmed with "Ok" becomes the stored text font; bold and italic are
    // stored as "1100" when the program closes.
    void okStoresTheFont()
    {
        Program program;
        QVERIFY(program.activated());
        program.addTextLayer({.text = QStringLiteral("x"),
                              .font = FontChoice{QStringLiteral("DejaVu Sans"),
                                                 14,
                                                 0x00FF00,
                                                 {FontStyle::Bold, FontStyle::Italic}},
                              .shadow = false});
        QCOMPARE(program.window.settings().textFontName, QStringLiteral("DejaVu Sans"));
        QCOMPARE(program.window.settings().textFontSize, 14);
        QCOMPARE(program.window.settings().textColor, quill::Color(0x00FF00));
        // The text layer is an unsaved change, so the close asks about it first.
        answerModal(QStringLiteral("unsavedChangesBox"), [](QDialog& box) {
            static_cast<QMessageBox&>(box).button(QMessageBox::Discard)->click();
        });
        QVERIFY(program.window.close());
        QSettings store = programStore();
        QCOMPARE(store.value(QStringLiteral("Text/Font style")).toString(), QStringLiteral("1100"));
        QCOMPARE(store.value(QStringLiteral("Text/Font name")).toString(), QStringLiteral("DejaVu Sans"));
    }
};

int main(int argc, char** argv)
{
    return runWindowTest<TextLayerTest>(argc, argv);
}

#include "TextLayer_qtest.moc"
