// Thumbnails follow the window to a screen of another device pixel ratio. The program runs on two
// offscreen screens side by side, the second scaled by 2, and the window moves from one to the other.

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "app/ModalDialogs.h"
#include "app/WindowTestMain.h"
#include "app/WindowTestSupport.h"

using namespace windowtest;

namespace {

// The size in device pixels of the picture a thumbnail was rendered into.
QSize renderedSize(const QListWidget& grid)
{
    const QList<QSize> sizes = grid.item(0)->icon().availableSizes();
    return sizes.isEmpty() ? QSize() : sizes.first();
}

} // namespace

class ThumbnailRatioTest : public QObject {
    Q_OBJECT

  private slots:
    void thumbnailsAreRenderedAgainOnAScreenOfAnotherRatio()
    {
        const QList<QScreen*> screens = QGuiApplication::screens();
        if (screens.size() < 2 || screens[0]->devicePixelRatio() == screens[1]->devicePixelRatio())
            QSKIP("needs two screens of different ratios");
        const QTemporaryDir folder;
        const QString picture = folder.filePath(QStringLiteral("wide.png"));
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));

        auto window = startedWindow({picture});
        QVERIFY(window);
        auto* grid = childOf<QListWidget>(*window, "thumbnailGrid");
        QTRY_COMPARE(grid->count(), 1);
        const QSize logical = grid->iconSize();
        QTRY_COMPARE(renderedSize(*grid), logical * grid->devicePixelRatioF());

        QScreen* other = window->screen() == screens[0] ? screens[1] : screens[0];
        window->windowHandle()->setScreen(other);
        window->move(other->geometry().topLeft() + QPoint(20, 20));
        QTRY_COMPARE(grid->devicePixelRatioF(), other->devicePixelRatio());
        QTRY_COMPARE(renderedSize(*grid), logical * other->devicePixelRatio());
    }
};

int main(int argc, char** argv)
{
    // Two screens, the second at twice the first's ratio, chosen before the application exists.
    const QTemporaryDir folder;
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(R"({"screens": [
        {"name": "plain", "x": 0, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "dense", "x": 1600, "y": 0, "width": 1600, "height": 1200, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    qputenv("QT_SCREEN_SCALE_FACTORS", "1;2");
    return runWindowTest<ThumbnailRatioTest>(argc, argv);
}

#include "ThumbnailRatio_qtest.moc"
