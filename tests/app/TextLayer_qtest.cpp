#include <cstdlib>
#include <cstring>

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
#include <QUndoStack>

#include "app/FontDialog.h"
#include "app/MainWindow.h"
#include "app/ModalDialogs.h"
#include "app/TextLayer.h"
#include "app/WindowTestMain.h"
#include "app/WindowTestSupport.h"
#include "document/EditHistory.h"
#include "layers/TextLayerRecord.h"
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
    bool transparent = true;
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
    void addTextLayer(const DialogInput& input) { runTextLayerDialog(input, QStringLiteral("Add Text Layer")); }
    // "Edit Text Layer...", answered as the input says.
    void editTextLayer(const DialogInput& input) { runTextLayerDialog(input, QStringLiteral("Edit Text Layer...")); }

    void runTextLayerDialog(const DialogInput& input, const QString& command)
    {
        answerDialog(input);
        menuItem(window.menuBar(), command)->trigger();
    }

    static void answerDialog(const DialogInput& input)
    {
        answerModal(QStringLiteral("textLayerDialog"), [input](QDialog& dialog) {
            childOf<QLineEdit>(dialog, "textEdit")->setText(input.text);
            childOf<QCheckBox>(dialog, "boxShadow")->setChecked(input.shadow);
            childOf<QCheckBox>(dialog, "boxAntialias")->setChecked(input.antialias);
            childOf<QCheckBox>(dialog, "boxTransparent")->setChecked(input.transparent);
            if (input.font) {
                answerModal(QStringLiteral("fontDialog"), [font = *input.font](QDialog& fonts) {
                    static_cast<quill::FontDialog&>(fonts).setChoice(font);
                    fonts.accept();
                });
                childOf<QPushButton>(dialog, "buttonFont")->click();
            }
            childOf<QPushButton>(dialog, input.ok ? "buttonOk" : "buttonCancel")->click();
        });
    }

    quill::VectorView& view() { return window.vectorView(); }
    QImage& topPicture()
    {
        return *view().stack().at(view().stack().count() - 1).getBitmap().getPlatformBitmap();
    }
    quill::Layer& topLayer() { return view().stack().at(view().stack().count() - 1); }
    QUndoStack& steps() { return window.editHistory().undoStack(); }

    // Layer 0 becomes a 400 x 300 picture of smooth colours, as a photo would be.
    void putPhoto()
    {
        quill::Bitmap& photo = view().stack().at(0).getBitmap();
        photo.setAlphaChannel(nullptr);
        photo.allocate(400, 300, quill::PixelFormat::Rgb24);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                std::uint8_t* p = photo.getScanLine(y) + 3 * x;
                p[0] = std::uint8_t(x * 255 / 399);
                p[1] = std::uint8_t(y * 255 / 299);
                p[2] = std::uint8_t((x + y) % 256);
            }
        view().update();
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

    // "abc" in Arial 8 with every option off, over the 1 × 1 picture of a fresh start: a picture
    // (width + 15) × 18, all of it the box's white but the glyphs (nothing is left of the picture
    // that was current), which are drawn straight in inside the box (0, 0) to (width + 9, 12).
    void smallTextLayerSizes()
    {
        Program program;
        QVERIFY(program.activated());
        program.addTextLayer({.text = QStringLiteral("abc"),
                              .font = FontChoice{QStringLiteral("Arial"), 8, 0, {}},
                              .shadow = false,
                              .antialias = false,
                              .transparent = false});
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

        QVERIFY(!program.topLayer().getBitmap().getHasAlphaChannel());
        int inked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) == qRgb(255, 255, 255))
                    continue;
                QVERIFY2(x < width + 9 && y < 12, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
                ++inked;
            }
        QVERIFY(inked > 20);
    }

    // An empty text gives the default caption; on the transparent background (the default, with
    // the shadow) the box has the shadow's room on either side.
    void emptyTextGivesTheDefaultCaption()
    {
        Program program;
        QVERIFY(program.activated());
        program.addTextLayer({.text = QString(), .font = FontChoice{QStringLiteral("Arial"), 8, 0, {}}});
        const int width =
            metricsOf(QStringLiteral("Arial"), 8).horizontalAdvance(quill::defaultTextCaption());
        QCOMPARE(program.topPicture().width(), width + 15 + 2 * quill::textLayerPadding({}));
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
                              .antialias = false,
                              .transparent = false});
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

        program.addTextLayer({.text = QStringLiteral("Hgjq"),
                              .font = FontChoice{QStringLiteral("Arial"), 72, 0xFFFFFF, {}},
                              .transparent = false});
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

    // Over a photo, a transparent text layer (the default) covers the photo only where its glyphs
    // and shadow are: the composed picture equals the photo wherever the layer's alpha is 0. The
    // shadow's softness lies in the alpha, and the layer sits at the centre of the visible picture.
    // With the box, everything inside the layer's rectangle that is not ink is the box's white.
    void textLayerOverAPhotoCoversOnlyItsInk_data()
    {
        QTest::addColumn<bool>("transparent");
        QTest::newRow("transparent background") << true;
        QTest::newRow("opaque box") << false;
    }
    void textLayerOverAPhotoCoversOnlyItsInk()
    {
        QFETCH(bool, transparent);
        Program program;
        QVERIFY(program.activated());
        program.putPhoto();
        quill::Bitmap photo;
        photo.assign(program.view().stack().at(0).getBitmap());
        program.addTextLayer({.text = QStringLiteral("Over the photo"),
                              .font = FontChoice{QStringLiteral("DejaVu Sans"), 28, 0xFFFFFF, {FontStyle::Bold}},
                              .transparent = transparent});
        quill::Layer& text = program.topLayer();
        quill::Bitmap& picture = text.getBitmap();
        QCOMPARE(picture.getHasAlphaChannel(), transparent);
        const int centreX = text.originX + picture.getWidth() / 2, centreY = text.originY + picture.getHeight() / 2;
        QVERIFY2(std::abs(centreX - 200) <= 1 && std::abs(centreY - 150) <= 1,
                 qPrintable(QStringLiteral("centre %1,%2").arg(centreX).arg(centreY)));

        quill::Bitmap composed(400, 300, quill::PixelFormat::Rgb24);
        program.view().layersDrawTo(composed);
        QCOMPARE(composed.getWidth(), 400);
        int covered = 0, soft = 0, box = 0;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x) {
                const int lx = x - text.originX, ly = y - text.originY;
                const bool inside = lx >= 0 && ly >= 0 && lx < picture.getWidth() && ly < picture.getHeight();
                const int alpha = !inside ? 0 : transparent ? picture.getAlpha(lx, ly) : 255;
                const bool same = std::memcmp(composed.getScanLine(y) + 3 * x, photo.getScanLine(y) + 3 * x, 3) == 0;
                if (alpha == 0)
                    QVERIFY2(same, qPrintable(QStringLiteral("photo changed at %1,%2").arg(x).arg(y)));
                covered += alpha > 0;
                soft += alpha > 0 && alpha < 128;
                if (!transparent && inside)
                    box += picture.getPlatformBitmap()->pixel(lx, ly) == rgbOf(quill::textBoxColor);
            }
        QVERIFY(covered > 1000);
        if (transparent)
            QVERIFY2(soft > 500, qPrintable(QString::number(soft)));
        else
            QVERIFY(box > covered / 4);
    }

    // "Transparent background" is ticked at first and remembered: unticked with "Ok", the next
    // dialog shows it unticked, and so does the next start.
    void transparentBackgroundIsRemembered()
    {
        {
            Program program;
            QVERIFY(program.activated());
            QVERIFY(program.window.settings().textTransparentBackground);
            program.addTextLayer({.text = QStringLiteral("x"), .font = {}, .transparent = false});
            QVERIFY(!program.window.settings().textTransparentBackground);
            bool shown = true;
            answerModal(QStringLiteral("textLayerDialog"), [&](QDialog& dialog) {
                shown = childOf<QCheckBox>(dialog, "boxTransparent")->isChecked();
                dialog.reject();
            });
            menuItem(program.window.menuBar(), QStringLiteral("Add Text Layer"))->trigger();
            QVERIFY(!shown);
            answerModal(QStringLiteral("unsavedChangesBox"), [](QDialog& box) {
                static_cast<QMessageBox&>(box).button(QMessageBox::Discard)->click();
            });
            QVERIFY(program.window.close());
        }
        Program again;
        QVERIFY(!again.window.settings().textTransparentBackground);
    }

    // "Edit Text Layer..." offers what the layer was made from, draws it again in place and is one
    // step: undo gives back picture, place and settings together, redo makes the edit again.
    void editIsOneUndoStep()
    {
        Program program;
        QVERIFY(program.activated());
        program.putPhoto();
        program.addTextLayer({.text = QStringLiteral("first"),
                              .font = FontChoice{QStringLiteral("DejaVu Sans"), 20, 0x0000FF, {FontStyle::Italic}}});
        quill::Layer& layer = program.topLayer();
        const auto made = quill::textLayerRecordOf(layer);
        QVERIFY(made);
        const QImage madePicture = program.topPicture().copy();
        const QPoint madeAt(layer.originX, layer.originY);
        const int stepsBefore = program.steps().count();

        QString offeredText;
        bool offeredShadow = false;
        FontChoice offeredFont;
        answerModal(QStringLiteral("textLayerDialog"), [&](QDialog& dialog) {
            offeredText = childOf<QLineEdit>(dialog, "textEdit")->text();
            offeredShadow = childOf<QCheckBox>(dialog, "boxShadow")->isChecked();
            offeredFont = childOf<quill::FontDialog>(dialog, "fontDialog")->choice();
            answerModal(QStringLiteral("fontDialog"), [](QDialog& fonts) {
                static_cast<quill::FontDialog&>(fonts).setChoice(
                    FontChoice{QStringLiteral("DejaVu Sans"), 30, 0x00FF00, {FontStyle::Bold}});
                fonts.accept();
            });
            childOf<QPushButton>(dialog, "buttonFont")->click();
            childOf<QLineEdit>(dialog, "textEdit")->setText(QStringLiteral("second, longer"));
            childOf<QCheckBox>(dialog, "boxShadow")->setChecked(false);
            childOf<QPushButton>(dialog, "buttonOk")->click();
        });
        menuItem(program.window.menuBar(), QStringLiteral("Edit Text Layer..."))->trigger();
        QCOMPARE(offeredText, QStringLiteral("first"));
        QVERIFY(offeredShadow);
        QVERIFY((offeredFont == FontChoice{QStringLiteral("DejaVu Sans"), 20, 0x0000FF, {FontStyle::Italic}}));

        QCOMPARE(program.steps().count(), stepsBefore + 1);
        QCOMPARE(program.steps().undoText(), QStringLiteral("Edit Text Layer"));
        QCOMPARE(&program.topLayer(), &layer); // the same layer, drawn again
        const auto edited = quill::textLayerRecordOf(layer);
        QVERIFY(edited);
        QCOMPARE(QString::fromStdString(edited->text), QStringLiteral("second, longer"));
        QCOMPARE(edited->fontSize, 30);
        QVERIFY(!edited->shadow);
        QVERIFY(program.topPicture().width() > madePicture.width());
        // Without the shadow's room the glyphs stay where they were.
        const int room = quill::textLayerPadding(quill::textRequestOf(*made));
        QVERIFY(room > 0);
        QCOMPARE(QPoint(layer.originX, layer.originY), madeAt + QPoint(room, room));
        const QImage editedPicture = program.topPicture().copy();

        program.steps().undo();
        QVERIFY(quill::textLayerRecordOf(layer) == made);
        QCOMPARE(program.topPicture(), madePicture);
        QCOMPARE(QPoint(layer.originX, layer.originY), madeAt);
        program.steps().redo();
        QVERIFY(quill::textLayerRecordOf(layer) == edited);
        QCOMPARE(program.topPicture(), editedPicture);
    }

    // A double-click on a text layer in the view opens the same dialog for it.
    void doubleClickEditsTheTextLayer()
    {
        Program program;
        QVERIFY(program.activated());
        program.putPhoto();
        program.addTextLayer({.text = QStringLiteral("click me"),
                              .font = FontChoice{QStringLiteral("DejaVu Sans"), 24, 0, {}},
                              .transparent = false});
        const quill::Layer& layer = program.topLayer();
        QVERIFY(QTest::qWaitFor([&] { return !program.view().getBackBufferStale(); }, 5000));
        const quill::ViewGeometry& g = program.view().geometry();
        const QPoint at(g.convXBmp2Scr(layer, layer.getBitmap().getWidth() / 2),
                        g.convYBmp2Scr(layer, layer.getBitmap().getHeight() / 2));
        program.answerDialog({.text = QStringLiteral("clicked"), .font = {}, .transparent = false});
        QTest::mouseDClick(program.window.layerViewWidget(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(quill::textLayerRecordOf(layer) &&
                    quill::textLayerRecordOf(layer)->text == std::string("clicked"));
        QCOMPARE(program.steps().undoText(), QStringLiteral("Edit Text Layer"));
    }

    // A filter on a text layer makes it an ordinary picture layer (there is nothing left to edit
    // the text of); undo makes it a text layer again.
    void filterMakesAnOrdinaryLayer()
    {
        Program program;
        QVERIFY(program.activated());
        program.addTextLayer({.text = QStringLiteral("negative"), .font = {}});
        const quill::Layer& layer = program.topLayer();
        const auto made = quill::textLayerRecordOf(layer);
        QVERIFY(made);
        menuItem(program.window.menuBar(), QStringLiteral("Negative image"))->trigger();
        QCOMPARE(program.steps().undoText(), QStringLiteral("Negative Image"));
        QVERIFY(!quill::textLayerRecordOf(layer));
        QCOMPARE(layer.userDataLength, 0);
        program.steps().undo();
        QVERIFY(quill::textLayerRecordOf(layer) == made);
    }
};

int main(int argc, char** argv)
{
    return runWindowTest<TextLayerTest>(argc, argv);
}

#include "TextLayer_qtest.moc"
