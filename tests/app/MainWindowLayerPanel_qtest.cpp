#include <memory>
#include <vector>

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/WindowTestMain.h"
#include "document/StackFile.h"
#include "pixels/Bitmap.h"

using quill::Layer;
using quill::LayerEvent;
using quill::LayerView;
using quill::MainWindow;
using quill::PixelFormat;

namespace {

// A shown and activated main window with typed access to the panel's controls.
struct Panel {
    Panel()
    {
        window.resize(900, 700);
        window.show();
    }

    // Waits for the activation that fills the panel; false when it never came.
    bool activated()
    {
        return QTest::qWaitForWindowExposed(&window) &&
               QTest::qWaitFor([this] { return grid()->count() == 1; });
    }

    template <class Control> Control* control(const char* name) const
    {
        auto* found = window.findChild<Control*>(QLatin1String(name));
        if (!found)
            qFatal("The panel has no control %s", name);
        return found;
    }
    QListWidget* grid() const { return control<QListWidget>("thumbnailGrid"); }
    QSlider* slider(const char* name) const { return control<QSlider>(name); }
    QCheckBox* box(const char* name) const { return control<QCheckBox>(name); }
    QComboBox* combo(const char* name) const { return control<QComboBox>(name); }
    QString rectLabel() const { return control<QLabel>("label4")->text(); }
    // The panel and the list follow the stack's changes once the click's turn of the event loop
    // is over.
    void click(const char* button) const
    {
        control<QPushButton>(button)->click();
        QCoreApplication::processEvents();
    }

    LayerView& view() { return window.layerView(); }

    // Adds layers until there are `count`, each a 10 x 10 picture of its own colour.
    void fillStack(int count)
    {
        while (view().stack().count() < count)
            click("buttonAdd");
        for (int i = 0; i < count; ++i) {
            quill::Bitmap& picture = view().stack().at(i).getBitmap();
            picture.allocate(10, 10, quill::PixelFormat::Rgb24);
            picture.fill(double(quill::makeColor(std::uint8_t(40 * i), 0, 0)));
        }
        view().update();
    }

    std::vector<const Layer*> layers()
    {
        std::vector<const Layer*> list;
        for (int i = 0; i < view().stack().count(); ++i)
            list.push_back(&view().stack().at(i));
        return list;
    }

    std::vector<const QListWidgetItem*> items() const
    {
        std::vector<const QListWidgetItem*> list;
        for (int i = 0; i < grid()->count(); ++i)
            list.push_back(grid()->item(i));
        return list;
    }

    std::vector<int> selectedRows() const
    {
        std::vector<int> rows;
        for (int i = 0; i < grid()->count(); ++i) {
            if (grid()->item(i)->isSelected())
                rows.push_back(i);
        }
        return rows;
    }

    // A click on a thumbnail as the user makes it, scrolled into sight first; Ctrl adds to the
    // selection.
    void clickThumbnail(int row, Qt::KeyboardModifiers modifiers = {}) const
    {
        grid()->scrollToItem(grid()->item(row));
        const QRect rect = grid()->visualItemRect(grid()->item(row));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, modifiers, rect.center());
        QCoreApplication::processEvents();
    }

    void undo() { triggerAction("undoAction"); }
    void redo() { triggerAction("redoAction"); }
    void triggerAction(const char* name)
    {
        control<QAction>(name)->trigger();
        QCoreApplication::processEvents();
    }

    // The text field over a caption, once a rename has opened it.
    QLineEdit* nameField() const { return grid()->viewport()->findChild<QLineEdit*>(); }
    bool nameFieldShown() const { return nameField() && nameField()->isVisible(); }
    // A double-click on the item's caption (the top of the item) or on its picture (the bottom).
    void doubleClickThumbnail(int row, bool onCaption) const
    {
        const QRect rect = grid()->visualItemRect(grid()->item(row));
        const QPoint at = onCaption ? QPoint(rect.center().x(), rect.top() + grid()->fontMetrics().height() / 2 + 2)
                                    : QPoint(rect.center().x(), rect.bottom() - 8);
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    }

    MainWindow window;
};

// Whether the item's picture is all grey (red, green and blue alike in every pixel).
bool thumbnailIsGrey(const QListWidgetItem& item)
{
    const QIcon icon = item.icon();
    const QImage image = icon.pixmap(icon.availableSizes().value(0)).toImage().convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel))
                return false;
        }
    return true;
}

// Red, green, blue of a 24-bit picture's pixel.
std::vector<int> rgbAt(const quill::Bitmap& picture, int x, int y)
{
    const std::uint8_t* pixel = picture.getScanLine(y) + 3 * x;
    return {pixel[2], pixel[1], pixel[0]};
}

} // namespace

// The layer panel driven through its controls against a real main window.
class MainWindowLayerPanelTest : public QObject {
    Q_OBJECT

  private slots:
    // Activation leaves one blank layer, listed as "Layer 0" in white and selected, with the
    // controls showing that layer.
    void activationFillsPanelAndList()
    {
        Panel panel;
        QVERIFY(panel.activated());
        QVERIFY(panel.view().getIsEmpty());
        QCOMPARE(panel.grid()->item(0)->text(), QStringLiteral("Layer 0"));
        QCOMPARE(panel.grid()->item(0)->foreground().color(), QColor(255, 255, 255));
        QCOMPARE(panel.selectedRows(), std::vector<int>{0});
        QVERIFY(!panel.grid()->item(0)->icon().isNull());
        const Layer& layer = panel.view().stack().at(0);
        QCOMPARE(panel.slider("sliderTransp")->value(), layer.transparency);
        QCOMPARE(panel.box("checkBoxVisible")->isChecked(), layer.visible);
        QCOMPARE(panel.box("checkBoxVisBox")->isChecked(), layer.visibleBox);
        QCOMPARE(panel.box("checkBoxLock")->isChecked(), layer.locked);
        QCOMPARE(panel.slider("sliderMagn")->value(), int(layer.magnify.factor * 10));
    }

    // Each button changes the list, then the panel and the list follow: one item per layer,
    // captioned by index, the current layer's item alone selected.
    void layerButtonsChangeListAndRefresh()
    {
        Panel panel;
        QVERIFY(panel.activated());
        panel.fillStack(3);
        const auto before = panel.layers();

        panel.click("buttonAdd");
        QCOMPARE(panel.view().stack().count(), 4);
        QCOMPARE(panel.view().stack().current(), 3);

        panel.view().setLayersCurrent(1);
        panel.click("buttonIns");
        QCOMPARE(panel.view().stack().count(), 5);
        QCOMPARE(panel.view().stack().current(), 1);
        QCOMPARE(&panel.view().stack().at(2), before[1]);

        panel.click("buttonDel");
        QCOMPARE(panel.view().stack().count(), 4);
        QCOMPARE(&panel.view().stack().at(1), before[1]);

        panel.click("buttonDown");
        QCOMPARE(&panel.view().stack().at(2), before[1]);
        QCOMPARE(panel.view().stack().current(), 2);
        panel.click("buttonUp");
        panel.click("buttonUp");
        QCOMPARE(&panel.view().stack().at(0), before[1]);
        QCOMPARE(panel.view().stack().current(), 0);

        QCOMPARE(panel.grid()->count(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(panel.grid()->item(i)->text(), QStringLiteral("Layer %1").arg(i));
        QCOMPARE(panel.selectedRows(), std::vector<int>{0});
    }

    // "Up" on layer 0, "Down" on the top layer and "Del" of the only layer change nothing, and the
    // list still shows the stack.
    void buttonsAtTheEndsChangeNothing()
    {
        Panel panel;
        QVERIFY(panel.activated());
        panel.click("buttonDel");
        QCOMPARE(panel.view().stack().count(), 1);
        QCOMPARE(panel.grid()->count(), 1);

        panel.fillStack(2);
        const auto stack = panel.layers();
        panel.click("buttonDown"); // layer 1, the top, is current
        QCOMPARE(panel.layers(), stack);
        panel.clickThumbnail(0);
        panel.click("buttonUp");
        QCOMPARE(panel.layers(), stack);
        QCOMPARE(panel.selectedRows(), std::vector<int>{0});
    }

    // Thumbnails 3, 1 and 4 merge from the top down into one layer at 1; 0 and 2 stay where they were.
    void mergeOfThreeSelectedThumbnails()
    {
        Panel panel;
        QVERIFY(panel.activated());
        panel.fillStack(5);
        LayerView& view = panel.view();
        view.stack().at(3).originX = 20;
        view.stack().at(4).originX = 40;
        view.stack().at(4).originY = 5;
        const auto before = panel.layers();

        panel.clickThumbnail(3);
        panel.clickThumbnail(1, Qt::ControlModifier);
        panel.clickThumbnail(4, Qt::ControlModifier);
        QCOMPARE(panel.selectedRows(), (std::vector<int>{1, 3, 4}));
        panel.click("buttonMerge");

        QCOMPARE(view.stack().count(), 3);
        QCOMPARE(&view.stack().at(0), before[0]);
        QCOMPARE(&view.stack().at(2), before[2]);
        QCOMPARE(view.stack().current(), 1);
        QCOMPARE(panel.grid()->count(), 3);
        QCOMPARE(panel.selectedRows(), std::vector<int>{1});

        // The union of the three rectangles, each part in its own layer's colour.
        const Layer& merged = view.stack().at(1);
        QCOMPARE(merged.getWidth(), 50);
        QCOMPARE(merged.getHeight(), 15);
        QCOMPARE(rgbAt(merged.getBitmap(), 5, 2), (std::vector<int>{40, 0, 0}));
        QCOMPARE(rgbAt(merged.getBitmap(), 25, 2), (std::vector<int>{120, 0, 0}));
        QCOMPARE(rgbAt(merged.getBitmap(), 45, 12), (std::vector<int>{160, 0, 0}));
    }

    // With one or no thumbnail selected nothing changes: the stack, the items and the selection stay.
    void mergeWithFewerThanTwoSelected_data()
    {
        QTest::addColumn<bool>("deselect");
        QTest::newRow("one selected") << false;
        QTest::newRow("none selected") << true;
    }

    void mergeWithFewerThanTwoSelected()
    {
        QFETCH(bool, deselect);
        Panel panel;
        QVERIFY(panel.activated());
        panel.fillStack(3);
        panel.clickThumbnail(1);
        if (deselect)
            panel.clickThumbnail(1, Qt::ControlModifier);
        QCOMPARE(panel.selectedRows().size(), deselect ? 0u : 1u);
        const auto stack = panel.layers();
        const auto items = panel.items();
        const auto selected = panel.selectedRows();

        panel.click("buttonMerge");
        QCOMPARE(panel.layers(), stack);
        QCOMPARE(panel.items(), items);
        QCOMPARE(panel.selectedRows(), selected);
    }

    // A thumbnail click makes its layer current and shows it in the controls; the items stay.
    void thumbnailClickRefreshesPanelWithoutRebuildingList()
    {
        Panel panel;
        QVERIFY(panel.activated());
        panel.fillStack(3);
        Layer& layer = panel.view().stack().at(1);
        layer.transparency = 100;
        layer.visible = false;
        layer.cropped = true;
        layer.visibleBox = false;
        layer.locked = true;
        layer.magnify.enabled = true;
        layer.magnify.factor = 7.0;
        layer.magnify.style = quill::MagnifyStyle::Ellipse;
        layer.operation = quill::BlendOp::Screen;
        const auto items = panel.items();

        panel.clickThumbnail(1);
        QCOMPARE(panel.view().stack().current(), 1);
        QCOMPARE(panel.items(), items);
        QCOMPARE(panel.slider("sliderTransp")->value(), 100);
        QVERIFY(!panel.box("checkBoxVisible")->isChecked());
        QVERIFY(panel.box("checkBoxCrop")->isChecked());
        QVERIFY(!panel.box("checkBoxVisBox")->isChecked());
        QVERIFY(panel.box("checkBoxLock")->isChecked());
        QVERIFY(panel.box("checkBoxMagn")->isChecked());
        QCOMPARE(panel.slider("sliderMagn")->value(), 70);
        QCOMPARE(panel.combo("comboBoxMagn")->currentIndex(), int(quill::MagnifyStyle::Ellipse));
        QCOMPARE(panel.combo("comboBoxOper")->currentIndex(), int(quill::BlendOp::Screen));
        // Showing the layer wrote back what it held.
        QCOMPARE(layer.transparency, 100);
        QVERIFY(!layer.visible);
        QVERIFY(layer.locked);
        QCOMPARE(layer.operation, quill::BlendOp::Screen);
    }

    // The controls write into the current layer and mark the view for repainting.
    void controlsWriteTheCurrentLayer()
    {
        Panel panel;
        QVERIFY(panel.activated());
        panel.fillStack(2);
        Layer& layer = panel.view().stack().currentLayer();
        QTRY_VERIFY(!panel.view().getBackBufferStale());

        panel.slider("sliderTransp")->setValue(128);
        QCOMPARE(layer.transparency, 128);
        QVERIFY(panel.view().getBackBufferStale());

        panel.box("checkBoxVisible")->click();
        QCOMPARE(layer.visible, panel.box("checkBoxVisible")->isChecked());
        panel.box("checkBoxCrop")->click();
        QVERIFY(layer.cropped);
        panel.box("checkBoxVisBox")->click();
        QCOMPARE(layer.visibleBox, panel.box("checkBoxVisBox")->isChecked());
        panel.box("checkBoxLock")->click();
        QCOMPARE(layer.locked, panel.box("checkBoxLock")->isChecked());
        panel.box("checkBoxMagn")->click();
        QVERIFY(layer.magnify.enabled);

        QComboBox* operation = panel.combo("comboBoxOper");
        operation->setFocus();
        QTest::keyClick(operation, Qt::Key_Down);
        QTest::keyClick(operation, Qt::Key_Down);
        QCOMPARE(layer.operation, quill::BlendOp::Sub);
        QComboBox* style = panel.combo("comboBoxMagn");
        style->setFocus();
        QTest::keyClick(style, Qt::Key_Down);
        QCOMPARE(layer.magnify.style, quill::MagnifyStyle::Ellipse);
    }

    // The magnification slider holds tenths: value div 10, the remainder dropped.
    void magnificationSliderSetsWholeFactors_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<double>("factor");
        QTest::newRow("0") << 0 << 0.0;
        QTest::newRow("9") << 9 << 0.0;
        QTest::newRow("10") << 10 << 1.0;
        QTest::newRow("15") << 15 << 1.0;
        QTest::newRow("25") << 25 << 2.0;
        QTest::newRow("999") << 999 << 99.0;
        QTest::newRow("1000") << 1000 << 100.0;
    }

    void magnificationSliderSetsWholeFactors()
    {
        QFETCH(int, value);
        QFETCH(double, factor);
        Panel panel;
        QVERIFY(panel.activated());
        QSlider* slider = panel.slider("sliderMagn");
        slider->setValue(value != 0 ? 0 : 500);
        slider->setValue(value);
        QCOMPARE(panel.view().stack().currentLayer().magnify.factor, factor);
    }

    // Showing a layer puts factor x 10, truncated and limited to the slider, on the slider, and
    // leaves the factor as it was: a refresh must not cut 2.5 to 2.0 or 150 to 100.
    void refreshShowsFactorWithoutCuttingIt_data()
    {
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("shown");
        QTest::newRow("2.5") << 2.5 << 25;
        QTest::newRow("1.99") << 1.99 << 19;
        QTest::newRow("150") << 150.0 << 1000;
        QTest::newRow("-3") << -3.0 << 0;
        QTest::newRow("1e300") << 1e300 << 1000;
    }

    void refreshShowsFactorWithoutCuttingIt()
    {
        QFETCH(double, factor);
        QFETCH(int, shown);
        Panel panel;
        QVERIFY(panel.activated());
        panel.fillStack(2);
        panel.view().stack().at(0).magnify.factor = factor;
        panel.clickThumbnail(0);
        QCOMPARE(panel.slider("sliderMagn")->value(), shown);
        QCOMPARE(panel.view().stack().at(0).magnify.factor, factor);
    }

    // "Mask" makes the current layer the mask of the layer below, as one step: its picture turns
    // grey (the colours come back with undo), it is hidden and its thumbnail shows it as a mask. The box is off
    // where no plain pair could form: layer 0, the owner of a mask, a layer above a mask.
    void maskBoxPairsTheLayerWithTheOneBelow()
    {
        Panel panel;
        QVERIFY(panel.activated());
        panel.fillStack(4);
        LayerView& view = panel.view();
        for (int i = 0; i < 4; ++i)
            view.layerChanged(i, quill::StackChange::Kind::Picture);
        QCheckBox* mask = panel.box("checkBoxMask");
        panel.clickThumbnail(2);
        QVERIFY(mask->isEnabled());
        const auto colours = rgbAt(view.stack().at(2).getBitmap(), 3, 3);

        mask->click();
        QCoreApplication::processEvents();
        QVERIFY(view.stack().at(2).mask);
        QVERIFY(!view.stack().at(2).visible);
        QVERIFY(!panel.box("checkBoxVisible")->isChecked());
        QCOMPARE(view.stack().at(2).getBitmap().getPixelFormat(), PixelFormat::Gray8);
        QCOMPARE(panel.grid()->item(2)->text(), QStringLiteral("Layer 2 (mask)"));
        QVERIFY(thumbnailIsGrey(*panel.grid()->item(2)));
        QVERIFY(!thumbnailIsGrey(*panel.grid()->item(3)));
        QCOMPARE(panel.control<QAction>("undoAction")->text(), QStringLiteral("&Undo Make Mask"));

        for (int row : {0, 1, 3}) {
            panel.clickThumbnail(row);
            QVERIFY2(!mask->isEnabled(), qPrintable(QString::number(row)));
        }
        panel.clickThumbnail(2);
        QVERIFY(mask->isEnabled());
        QVERIFY(mask->isChecked());

        panel.undo();
        QVERIFY(!view.stack().at(2).mask);
        QVERIFY(view.stack().at(2).visible);
        QCOMPARE(view.stack().at(2).getBitmap().getPixelFormat(), PixelFormat::Rgb24);
        QCOMPARE(rgbAt(view.stack().at(2).getBitmap(), 3, 3), colours);
        QCOMPARE(panel.grid()->item(2)->text(), QStringLiteral("Layer 2"));
        QVERIFY(!thumbnailIsGrey(*panel.grid()->item(2)));
        QVERIFY(!mask->isChecked());
        panel.redo();
        QVERIFY(view.stack().at(2).mask);
        QVERIFY(mask->isChecked());

        // Unticked, the mask is a layer of its own again (staying grey), one step again.
        panel.clickThumbnail(2);
        mask->click();
        QCoreApplication::processEvents();
        QVERIFY(!view.stack().at(2).mask);
        QCOMPARE(panel.grid()->item(2)->text(), QStringLiteral("Layer 2"));
        panel.undo();
        QVERIFY(view.stack().at(2).mask);
    }

    // A double-click on a caption or F2 opens the name field; Enter names the layer as one step,
    // Escape leaves it. A double-click on the picture opens no field. The names go through both
    // stack formats unchanged.
    void renameFromTheCaptionIsUndoableAndSaved()
    {
        Panel panel;
        QVERIFY(panel.activated());
        panel.fillStack(3);
        LayerView& view = panel.view();
        const QString sky = QString::fromUtf8("Sky & <sea> \"\xC3\xBC\"");

        panel.doubleClickThumbnail(1, false);
        QVERIFY(!panel.nameFieldShown());
        panel.doubleClickThumbnail(1, true);
        QTRY_VERIFY(panel.nameFieldShown());
        QCOMPARE(panel.nameField()->text(), QStringLiteral("Layer 1"));
        panel.nameField()->setText(sky);
        QTest::keyClick(panel.nameField(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(QString::fromStdString(view.stack().at(1).name), sky);
        QTRY_COMPARE(panel.grid()->item(1)->text(), sky);

        panel.undo();
        QVERIFY(view.stack().at(1).name.empty());
        QCOMPARE(panel.grid()->item(1)->text(), QStringLiteral("Layer 1"));
        panel.redo();
        QCOMPARE(panel.grid()->item(1)->text(), sky);

        // F2 renames the current layer; Escape changes nothing and leaves no step.
        panel.clickThumbnail(2);
        panel.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel.window));
        const QString undoText = panel.control<QAction>("undoAction")->text();
        QTest::keyClick(&panel.window, Qt::Key_F2);
        QTRY_VERIFY(panel.nameFieldShown());
        panel.nameField()->setText(QStringLiteral("ignored"));
        QTest::keyClick(panel.nameField(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QVERIFY(view.stack().at(2).name.empty());
        QCOMPARE(panel.control<QAction>("undoAction")->text(), undoText);
        QTest::keyClick(&panel.window, Qt::Key_F2);
        QTRY_VERIFY(panel.nameFieldShown());
        panel.nameField()->setText(QStringLiteral("  Top  "));
        QTest::keyClick(panel.nameField(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(view.stack().at(2).name, std::string("Top"));

        QTemporaryDir dir;
        for (const char* file : {"names.lyr", "names.ora"}) {
            const QString path = dir.filePath(QLatin1String(file));
            quill::saveStackFile(view.stack(), path);
            const quill::OpenedStack opened = quill::openStackFile(path);
            QCOMPARE(opened.layers.count(), 3);
            QCOMPARE(QString::fromStdString(opened.layers.at(1).name), sky);
            QCOMPARE(opened.layers.at(2).name, std::string("Top"));
            QVERIFY(opened.layers.at(0).name.empty());
        }
    }

    // The "Rectangle:" field shows the current layer's origin and display size (its picture's size
    // when none is set), whichever layer a notification names; the controls show the same layer.
    void rectangleFieldShowsTheCurrentLayer_data()
    {
        QTest::addColumn<int>("event");
        QTest::newRow("Selected") << int(LayerEvent::Selected);
        QTest::newRow("Moving") << int(LayerEvent::Moving);
        QTest::newRow("Moved") << int(LayerEvent::Moved);
        QTest::newRow("Resizing") << int(LayerEvent::Resizing);
        QTest::newRow("Resized") << int(LayerEvent::Resized);
    }

    void rectangleFieldShowsTheCurrentLayer()
    {
        QFETCH(int, event);
        Panel panel;
        QVERIFY(panel.activated());
        panel.fillStack(3);
        LayerView& view = panel.view();
        Layer& layer = view.stack().at(1);
        layer.originX = 10;
        layer.originY = -4;
        layer.width = 200;
        layer.height = 150;
        layer.transparency = 33;
        view.stack().at(2).originX = 30;
        view.stack().at(2).originY = 7;
        view.setLayersCurrent(1);
        QCoreApplication::processEvents();
        QCOMPARE(panel.rectLabel(), QStringLiteral("(x=10,y=-4,w=200,h=150)"));
        QCOMPARE(panel.selectedRows(), std::vector<int>{1});
        QCOMPARE(panel.slider("sliderTransp")->value(), 33);

        view.doLayerNotify(2, LayerEvent(event));
        QCoreApplication::processEvents();
        QCOMPARE(panel.rectLabel(), QStringLiteral("(x=10,y=-4,w=200,h=150)"));

        panel.clickThumbnail(0);
        QCOMPARE(panel.rectLabel(), QStringLiteral("(x=0,y=0,w=10,h=10)"));
    }

    // Thumbnails of pictures of other shapes make items of one size, and the selection's red frame
    // lies on the selected item only, also after the selection moved off a narrower item.
    void selectionFrameStaysOnItsItem()
    {
        Panel panel;
        QVERIFY(panel.activated());
        // Adding a layer draws every thumbnail again.
        const auto reshape = [&panel](int layer, int width, int height) {
            quill::Bitmap& picture = panel.view().stack().at(layer).getBitmap();
            picture.allocate(width, height, quill::PixelFormat::Rgb24);
            picture.fill(double(quill::makeColor(0, 0, 255)));
        };
        reshape(0, 10, 40);
        panel.click("buttonAdd");
        reshape(1, 40, 10);
        panel.click("buttonAdd");
        QListWidget* grid = panel.grid();
        QTRY_COMPARE(grid->count(), 3);
        QVERIFY(grid->item(0)->icon().actualSize(grid->iconSize()).width() < grid->iconSize().width() / 2);
        QCOMPARE(grid->item(1)->icon().actualSize(grid->iconSize()).width(), grid->iconSize().width());
        panel.clickThumbnail(0);
        panel.clickThumbnail(1);
        const QRect selected = grid->visualItemRect(grid->item(1));
        QCOMPARE(grid->visualItemRect(grid->item(0)).size(), selected.size());

        const QImage shown = grid->viewport()->grab().toImage();
        QCOMPARE(shown.pixel(selected.topLeft()), qRgb(255, 0, 0));
        int redOutside = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                redOutside += !selected.contains(x, y) && shown.pixel(x, y) == qRgb(255, 0, 0);
        QCOMPARE(redOutside, 0);
    }

    // A click on a layer in the view selects its thumbnail; dragging it updates the label on every
    // step, and the label stays on the current layer when the list is clicked between thumbnails.
    void mouseOnTheViewDrivesLabelAndSelection()
    {
        Panel panel;
        QVERIFY(panel.activated());
        panel.fillStack(3);
        LayerView& view = panel.view();
        view.stack().at(0).getBitmap().allocate(200, 200, quill::PixelFormat::Rgb24);
        view.stack().at(1).originX = 50;
        view.stack().at(1).originY = 50;
        view.stack().at(2).originX = 150;
        view.update();
        QTRY_VERIFY(!view.getBackBufferStale());

        QWidget* widget = panel.window.layerViewWidget();
        const QPoint start(view.geometry().xBmp2Scr(55), view.geometry().yBmp2Scr(55));
        QTest::mousePress(widget, Qt::LeftButton, {}, start);
        QCOMPARE(view.stack().current(), 1);
        QTRY_COMPARE(panel.selectedRows(), std::vector<int>{1});
        QCOMPARE(panel.rectLabel(), QStringLiteral("(x=50,y=50,w=10,h=10)"));
        QTest::mouseMove(widget, start + QPoint(7, 3));
        QTRY_COMPARE(panel.rectLabel(), QStringLiteral("(x=57,y=53,w=10,h=10)"));
        QTest::mouseMove(widget, start + QPoint(9, 9));
        QTRY_COMPARE(panel.rectLabel(), QStringLiteral("(x=59,y=59,w=10,h=10)"));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, start + QPoint(9, 9));
        QCOMPARE(panel.grid()->count(), 3);

        // A click on another thumbnail, then on the list between the thumbnails: the field stays on
        // the current layer.
        panel.clickThumbnail(2);
        QCOMPARE(panel.rectLabel(), QStringLiteral("(x=150,y=0,w=10,h=10)"));
        const QRect last = panel.grid()->visualItemRect(panel.grid()->item(2));
        QTest::mouseClick(panel.grid()->viewport(), Qt::LeftButton, {}, last.bottomRight() + QPoint(20, 20));
        QCoreApplication::processEvents();
        const Layer& current = view.stack().currentLayer();
        QCOMPARE(panel.rectLabel(), QStringLiteral("(x=%1,y=%2,w=10,h=10)").arg(current.originX).arg(current.originY));
        QCOMPARE(panel.slider("sliderTransp")->value(), current.transparency);
    }
};

int main(int argc, char** argv)
{
    // The suggestions dialog would otherwise wait for an answer when a test closes the window.
    return runWindowTest<MainWindowLayerPanelTest>(argc, argv, [] {
        QSettings(QStringLiteral("Brindlecote"), QStringLiteral("Quillmoor"))
            .setValue(QStringLiteral("Options/ShowSuggestions"), QStringLiteral("0"));
    });
}

#include "MainWindowLayerPanel_qtest.moc"
