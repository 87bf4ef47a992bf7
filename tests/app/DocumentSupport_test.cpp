#include <QSettings>

#include <gtest/gtest.h>

#include "app/RecentFiles.h"
#include "app/ViewZoom.h"
#include "document/Document.h"
#include "view/LayerView.h"

namespace quill {
namespace {

TEST(Document, ModifiedFollowsChangesAndSaves)
{
    Document document;
    int modifiedSignals = 0;
    QObject::connect(&document, &Document::modifiedChanged, [&] { ++modifiedSignals; });
    EXPECT_EQ(document.displayName(), QStringLiteral("Untitled"));
    EXPECT_FALSE(document.isModified());

    document.markModified();
    document.markModified();
    EXPECT_TRUE(document.isModified());
    EXPECT_EQ(modifiedSignals, 1); // once per change of state, not per change
    const quint64 afterTwo = document.changeCount();

    document.setClean(QStringLiteral("/pictures/stack.lyr"));
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(document.displayName(), QStringLiteral("stack.lyr"));
    EXPECT_EQ(modifiedSignals, 2);
    // A copy taken after the second change is out of date once the stack is saved and changed.
    document.markModified();
    EXPECT_GT(document.changeCount(), afterTwo + 1);
}

TEST(RecentFiles, NewestFirstWithoutRepeatsAndAtMostTen)
{
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files = withRecentFile(files, QStringLiteral("/p/%1.png").arg(i));
    ASSERT_EQ(files.size(), maxRecentFiles);
    EXPECT_EQ(files.front(), QStringLiteral("/p/11.png"));
    EXPECT_EQ(files.back(), QStringLiteral("/p/2.png"));

    files = withRecentFile(files, QStringLiteral("/p/5.png"));
    EXPECT_EQ(files.size(), maxRecentFiles);
    EXPECT_EQ(files.front(), QStringLiteral("/p/5.png"));
    EXPECT_EQ(files.count(QStringLiteral("/p/5.png")), 1);
    EXPECT_FALSE(withoutRecentFile(files, QStringLiteral("/p/5.png")).contains(QStringLiteral("/p/5.png")));
}

// Kept beside the five preferences, whose values stay as they were.
TEST(RecentFiles, StoredBesideThePreferences)
{
    QSettings store(QStringLiteral("Brindlecote"), QStringLiteral("Quillmoor"));
    store.clear();
    store.setValue(QStringLiteral("Text/Font size"), QStringLiteral("12"));
    writeRecentFiles(store, {QStringLiteral("/a.lyr"), QStringLiteral("/b.png")});
    EXPECT_EQ(readRecentFiles(), (QStringList{QStringLiteral("/a.lyr"), QStringLiteral("/b.png")}));
    EXPECT_EQ(store.value(QStringLiteral("Text/Font size")).toString(), QStringLiteral("12"));

    store.setValue(QStringLiteral("Recent/Files"), 42); // damaged by hand
    EXPECT_TRUE(readRecentFiles(store).isEmpty());
    store.clear();
}

TEST(ViewZoom, StepsFitAndWheelStayInTheSlidersRange)
{
    EXPECT_EQ(zoomInStep(100.0), 150.0);
    EXPECT_EQ(zoomInStep(120.0), 150.0);
    EXPECT_EQ(zoomOutStep(100.0), 67.0);
    EXPECT_EQ(zoomOutStep(120.0), 100.0);
    EXPECT_EQ(zoomInStep(maxZoom), maxZoom);
    EXPECT_EQ(zoomOutStep(minZoom), minZoom);
    EXPECT_DOUBLE_EQ(wheelZoom(100.0, 4 * 120), 200.0);
    EXPECT_EQ(wheelZoom(1900.0, 120 * 8), maxZoom);
    EXPECT_EQ(wheelZoom(1.5, -120 * 8), minZoom);

    EXPECT_EQ(fitZoom(QSize(400, 300), QSize(200, 300)), 50.0);  // width decides
    EXPECT_EQ(fitZoom(QSize(400, 300), QSize(1000, 100)), 33.0); // height decides, whole percents down
    EXPECT_EQ(fitZoom(QSize(1, 1), QSize(800, 600)), maxZoom);
    EXPECT_EQ(fitZoom(QSize(100000, 10), QSize(800, 600)), minZoom);
    EXPECT_EQ(fitZoom(QSize(0, 0), QSize(800, 600)), 100.0);
}

// The picture pixel under the anchor stays under it, also where the view starts scrolled or the
// picture is centred in a larger client area.
TEST(ViewZoom, ZoomAroundKeepsThePointUnderTheAnchor)
{
    struct Case {
        double from, to;
        QPoint scroll, anchor;
    };
    for (const Case& c : {Case{100, 200, {0, 0}, {30, 20}}, Case{200, 400, {150, 90}, {170, 10}},
                          Case{400, 150, {500, 300}, {5, 140}}, Case{50, 100, {0, 0}, {120, 75}}}) {
        LayerView view;
        view.stack().at(0).getBitmap().allocate(400, 300, PixelFormat::Rgb24);
        view.setClientSize(200, 150);
        view.update();
        view.setZoom(c.from);
        view.setViewXY(c.scroll.x(), c.scroll.y());
        view.preparePaintGeometry(); // the conversions read the tables a paint builds
        const QPoint before(view.geometry().xScr2Bmp(c.anchor.x()), view.geometry().yScr2Bmp(c.anchor.y()));
        zoomAround(view, c.to, c.anchor);
        view.preparePaintGeometry();
        EXPECT_EQ(view.geometry().getZoomX(), c.to);
        EXPECT_NEAR(view.geometry().xScr2Bmp(c.anchor.x()), before.x(), 1) << c.from << " to " << c.to;
        EXPECT_NEAR(view.geometry().yScr2Bmp(c.anchor.y()), before.y(), 1) << c.from << " to " << c.to;
    }
}

} // namespace
} // namespace quill
