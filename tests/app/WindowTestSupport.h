#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>

#include <cstring>
#include <memory>

#include "app/Application.h"
#include "app/MainWindow.h"
#include "pixels/Bitmap.h"
#include "view/LayerView.h"

// Helpers of the window tests that open, change and compare whole stacks.
namespace windowtest {

inline QSettings programStore()
{
    return QSettings(QStringLiteral("Brindlecote"), QStringLiteral("Quillmoor"));
}

// Mnemonics are not looked at: "Copy" finds "&Copy".
inline QAction* menuItem(const QMenuBar* bar, const QString& text)
{
    for (const QAction* top : bar->actions())
        if (top->menu())
            for (QAction* item : top->menu()->actions())
                if (QString(item->text()).remove(QLatin1Char('&')) == QString(text).remove(QLatin1Char('&')))
                    return item;
    return nullptr;
}

// Collects what the application would show in error boxes while it lives.
struct ReportCollector {
    ReportCollector()
    {
        app()->setErrorReporter([this](const QString& message) { messages << message; });
    }
    ~ReportCollector() { app()->setErrorReporter({}); }
    ReportCollector(const ReportCollector&) = delete;
    ReportCollector& operator=(const ReportCollector&) = delete;
    static quill::Application* app()
    {
        return qobject_cast<quill::Application*>(QCoreApplication::instance());
    }
    QStringList messages;
};

// A shown window whose start (activation, recovery offer, files to open) has run.
// Triggers the menu item with this text, or stops the test when the window has none.
inline void trigger(quill::MainWindow& window, const char* item)
{
    QAction* action = menuItem(window.menuBar(), QLatin1String(item));
    if (!action)
        qFatal("No menu item %s", item);
    action->trigger();
}

// The centre of a layer in the view's client coordinates.
inline QPoint layerCentre(const quill::LayerView& view, int index)
{
    const quill::IntRect& box = view.placements().screenBox(view.stack().at(index));
    return QPoint((box.left + box.right) / 2, (box.top + box.bottom) / 2);
}

inline std::unique_ptr<quill::MainWindow> startedWindow(const QStringList& files = {})
{
    auto window = std::make_unique<quill::MainWindow>();
    window->setStartupFiles(files);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    QTest::qWait(50); // the queued start steps
    return window;
}

inline bool samePixels(const quill::Bitmap& a, const quill::Bitmap& b)
{
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() ||
        a.getPixelFormat() != b.getPixelFormat())
        return false;
    // Whole bytes of the pixels; the row padding holds nothing.
    const auto rowBytes =
        std::size_t(a.getWidth()) * std::size_t(quill::bitsPerPixel(a.getPixelFormat())) / 8;
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp(a.getScanLine(y), b.getScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

// Every layer's picture, its display settings, alpha plane and the settings a layers file keeps.
inline QString stackDifference(const quill::LayerView& a, const quill::LayerView& b)
{
    if (a.stack().count() != b.stack().count())
        return QStringLiteral("%1 layers against %2").arg(a.stack().count()).arg(b.stack().count());
    for (int i = 0; i < a.stack().count(); ++i) {
        const quill::Layer& x = a.stack().at(i);
        const quill::Layer& y = b.stack().at(i);
        const bool sameSettings =
            x.originX == y.originX && x.originY == y.originY && x.width == y.width && x.height == y.height &&
            x.transparency == y.transparency && x.visible == y.visible && x.visibleBox == y.visibleBox &&
            x.cropped == y.cropped && x.locked == y.locked && x.operation == y.operation &&
            x.magnify == y.magnify && x.name == y.name && x.mask == y.mask;
        if (!sameSettings)
            return QStringLiteral("layer %1: settings differ").arg(i);
        if (!samePixels(x.getBitmap(), y.getBitmap()))
            return QStringLiteral("layer %1: pictures differ").arg(i);
        if (x.getBitmap().getDisplaySettings() != y.getBitmap().getDisplaySettings())
            return QStringLiteral("layer %1: display settings differ").arg(i);
        const quill::Bitmap* alphaX = x.getBitmap().getAlphaChannelIfAny();
        const quill::Bitmap* alphaY = y.getBitmap().getAlphaChannelIfAny();
        if (bool(alphaX) != bool(alphaY) || (alphaX && !samePixels(*alphaX, *alphaY)))
            return QStringLiteral("layer %1: alpha planes differ").arg(i);
    }
    return {};
}

// Two layers of odd sizes with a pattern, an alpha plane and settings off their defaults.
inline void buildTestStack(quill::LayerView& view)
{
    quill::Bitmap& bottom = view.stack().at(0).getBitmap();
    bottom.allocate(47, 33, quill::PixelFormat::Rgb24);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 47 * 3; ++x)
            bottom.getScanLine(y)[x] = std::uint8_t(x * 7 + y * 3);
    view.layersAdd();
    quill::Layer& top = view.stack().currentLayer();
    top.getBitmap().allocate(9, 5, quill::PixelFormat::Rgb24);
    top.getBitmap().fill(0x336699);
    for (int x = 0; x < 9; ++x)
        top.getBitmap().setAlpha(x, 2, x * 30);
    top.originX = 11;
    top.originY = -4;
    top.transparency = 140;
    top.operation = quill::BlendOp::Screen;
    top.name = "top";
    view.update();
}

} // namespace windowtest
