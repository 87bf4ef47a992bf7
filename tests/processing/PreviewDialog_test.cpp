// The preview dialog through the processing component, one page at a time: a control moved,
// the live preview follows, OK applies exactly that page's operation once, Cancel changes nothing.

#include "processing/PreviewDialog.h"

#include "processing/NumberField.h"
#include "processing/PictureProcessor.h"
#include "processing/PreviewPageWidget.h"
#include "processing/PreviewPane.h"
#include "processing/UndoHistory.h"

#include "ProcessingSupport_test.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <utility>

namespace quill {
namespace {

using test::noisePlanes;
using test::pictureOf;
using test::planesOf;
using test::sameMat;

// Runs `handle` on the preview dialog once it is shown modally by `open`.
void whileOpen(const std::function<void()>& open, const std::function<void(PreviewDialog&)>& handle)
{
    // Set from the timer callback, so the test can tell the dialog was actually reached.
    bool handled = false;
    std::function<void()> poll;
    // Polls every 10 ms until a PreviewDialog is the active modal widget. Only then does the modal
    // event loop started by open() run this timer.
    poll = [&] {
        if (auto* dialog = qobject_cast<PreviewDialog*>(QApplication::activeModalWidget())) {
            handled = true;
            handle(*dialog);
            return;
        }
        QTimer::singleShot(10, poll);
    };
    // Queued before open() blocks in its modal loop, which then delivers it.
    QTimer::singleShot(0, poll);
    open();
    EXPECT_TRUE(handled);
}

// Moves the page's first control away from where it starts.
void moveFirstControl(PreviewPageWidget& page)
{
    if (auto* field = page.findChild<NumberField*>()) {
        QSlider* slider = field->slider();
        // A page step up unless that would pass the maximum, then a page step down, so the value
        // always changes.
        slider->triggerAction(slider->value() + slider->pageStep() <= slider->maximum()
                                  ? QAbstractSlider::SliderPageStepAdd
                                  : QAbstractSlider::SliderPageStepSub);
        return;
    }
    if (auto* preset = page.findChild<QComboBox*>(QStringLiteral("Preset"))) {
        // Pages with a preset list are moved to Emboss.
        preset->setCurrentIndex(int(FilterPreset::Emboss));
        return;
    }
    const auto radios = page.findChildren<QRadioButton*>();
    ASSERT_FALSE(radios.isEmpty());
    // Otherwise the page must have radio buttons, and the last one is clicked.
    radios.back()->click();
}

void press(PreviewDialog& dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

class PreviewPageTest : public testing::TestWithParam<int> {
  protected:
    // The test parameter is the page's number.
    PreviewPage page() const { return PreviewPage(GetParam()); }

    test::TestHost host;
    PictureProcessor processor{host};
    PicturePlanes source = noisePlanes(61, 37);

    // The one picture is current, since TestHost's current starts at 0.
    void SetUp() override { host.pictures.push_back(pictureOf(source)); }
};

TEST_P(PreviewPageTest, OkAppliesThePageOnceAndCancelChangesNothing)
{
    std::optional<Adjustment> chosen;
    // showPreviews returns true when the dialog is closed with OK; the Cancel pass below expects
    // false.
    whileOpen([&] { EXPECT_TRUE(processor.showPreviews(previewPageBit(page()), true)); },
              [&](PreviewDialog& dialog) {
                  EXPECT_EQ(dialog.currentPage(), page());
                  // isVisibleTo asks whether the tab bar would show within the dialog, even before
                  // the dialog is on screen.
                  EXPECT_FALSE(dialog.findChild<QTabBar*>()->isVisibleTo(&dialog)); // one page: no tabs
                  const QImage before = dialog.previewPane().image();
                  EXPECT_FALSE(before.isNull());
                  moveFirstControl(*dialog.page(page()));
                  // Recomputes the preview at once instead of waiting for the worker.
                  dialog.updatePreview();
                  EXPECT_NE(dialog.previewPane().image(), before) << "the preview did not follow";
                  // Read before OK closes the dialog, so the expected result can be computed
                  // independently afterwards.
                  chosen = dialog.adjustment();
                  press(dialog, QDialogButtonBox::Ok);
              });
    ASSERT_TRUE(chosen);
    EXPECT_EQ(pageOf(*chosen), page());
    PicturePlanes expected{cv::Mat(), source.alpha.clone()};
    applyAdjustment(*chosen, source, expected);
    const PicturePlanes after = planesOf(*host.pictures[0]);
    EXPECT_TRUE(sameMat(after.color, expected.color));
    EXPECT_TRUE(sameMat(after.alpha, expected.alpha));
    EXPECT_EQ(processor.undoHistory().count(), 1);
    // One apply, one change notification.
    EXPECT_EQ(host.changes, 1);

    // Undo first, so the Cancel pass starts from the source and an empty history.
    processor.undo();
    whileOpen([&] { EXPECT_FALSE(processor.showPreviews(previewPageBit(page()), true)); },
              [&](PreviewDialog& dialog) {
                  moveFirstControl(*dialog.page(page()));
                  press(dialog, QDialogButtonBox::Cancel);
              });
    const PicturePlanes untouched = planesOf(*host.pictures[0]);
    EXPECT_TRUE(sameMat(untouched.color, source.color));
    EXPECT_TRUE(sameMat(untouched.alpha, source.alpha));
    EXPECT_EQ(processor.undoHistory().count(), 0);
}

// Pages start at 1; page 0 is the All set, which gives previewPageCount - 1 tabs below.
INSTANTIATE_TEST_SUITE_P(EveryPage, PreviewPageTest, testing::Range(1, previewPageCount),
                         [](const auto& info) {
                             // Test names may not contain spaces, so they are removed from each
                             // page's title.
                             return previewPageTitle(PreviewPage(info.param)).remove(QLatin1Char(' ')).toStdString();
                         });

TEST(PreviewDialog, SeveralPagesShowTabsAndTheLockOption)
{
    const PicturePlanes source = noisePlanes(300, 200);
    const auto picture = pictureOf(source);
    const PreviewPageSet pages = previewPageBit(PreviewPage::Gamma) | previewPageBit(PreviewPage::Rotate);
    // With a 100 x 100 bound, 300 x 200 shrinks by 1/3 to 100 x 66.7, shown as 100 x 67.
    PreviewDialog dialog(makePreviewSource(*picture, {100, 100}), pages, previewOptionBit(PreviewOption::LockPreview));
    dialog.show();
    EXPECT_TRUE(dialog.findChild<QTabBar*>()->isVisible());
    EXPECT_EQ(dialog.findChild<QTabBar*>()->count(), 2);
    EXPECT_EQ(dialog.currentPage(), PreviewPage::Rotate); // page order: Rotate (11) before Gamma (13)
    EXPECT_TRUE(dialog.options() & previewOptionBit(PreviewOption::LockPreview));
    // The preview runs on the reduced copy.
    EXPECT_EQ(dialog.previewPane().image().size(), QSize(100, 67));
    // Unchecking the dialog's own checkbox clears the lock option, the only option set.
    dialog.findChild<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)->setChecked(false);
    EXPECT_EQ(dialog.options(), 0u);
    dialog.setCurrentPage(PreviewPage::Gamma);
    EXPECT_EQ(dialog.currentPage(), PreviewPage::Gamma);
    PreviewDialog all(makePreviewSource(*picture), previewPageBit(PreviewPage::All), 0);
    EXPECT_EQ(all.findChild<QTabBar*>()->count(), previewPageCount - 1);
}

// Changes in quick succession are previewed on the worker; once it is done, the preview shown is
// the one of the newest settings, as the dialog would compute it itself.
TEST(PreviewDialog, WorkerPreviewsFollowChangesAndTheNewestStays)
{
    const auto picture = pictureOf(noisePlanes(300, 200));
    PreviewDialog dialog(makePreviewSource(*picture), previewPageBit(PreviewPage::Gamma), 0);
    const QImage first = dialog.previewPane().image();
    QSlider* slider = dialog.page(PreviewPage::Gamma)->findChild<NumberField*>()->slider();
    // Each change is followed by event processing, so the worker is handed a new request while
    // earlier ones may still be running.
    for (int change = 0; change < 6; ++change) {
        slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCoreApplication::processEvents();
    }
    QElapsedTimer waited;
    waited.start();
    // Waits at most 10 s, handling events for up to 10 ms per round so the worker's results
    // arrive.
    while (dialog.isPreviewPending() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(dialog.isPreviewPending());
    const QImage fromWorker = dialog.previewPane().image();
    EXPECT_NE(fromWorker, first);
    dialog.updatePreview();
    // Computing the preview here must give exactly what the worker showed, so the worker's result
    // belongs to the newest settings.
    EXPECT_EQ(dialog.previewPane().image(), fromWorker);
}

TEST(PreviewSource, ReducesToTheBoundAndMakesGreyColour)
{
    auto grey = std::make_unique<Bitmap>(800, 100, PixelFormat::Gray8);
    grey->fill(90);
    // 800 x 100 within 200 x 200: factor 200 / 800 = 0.25, giving 200 x 25.
    const PreviewSource source = makePreviewSource(*grey, {200, 200});
    EXPECT_DOUBLE_EQ(source.factor, 0.25);
    EXPECT_EQ(source.planes.color.size(), cv::Size(200, 25));
    EXPECT_EQ(source.planes.color.type(), CV_8UC3);
    EXPECT_EQ(source.planes.color.at<cv::Vec3b>(3, 3), cv::Vec3b(90, 90, 90));
    EXPECT_TRUE(source.planes.alpha.empty());
    // A small picture is not enlarged; other formats arrive as colour.
    auto palette = std::make_unique<Bitmap>(10, 10, PixelFormat::Palette8);
    // The default bound is used, and 10 x 10 fits within it, so the factor stays 1.
    const PreviewSource small = makePreviewSource(*palette);
    EXPECT_DOUBLE_EQ(small.factor, 1.0);
    EXPECT_EQ(small.planes.color.size(), cv::Size(10, 10));
}

// The copy covers as many device pixels as the panes' logical bound, up to the largest copy.
TEST(PreviewSource, BoundFollowsTheDevicePixelRatio)
{
    // The bound is 640 x 480 times the ratio, capped at 1920 x 1080. So 2.5 gives 1600 x 1200,
    // capped to 1600 x 1080, and 4 gives 2560 x 1920, capped to 1920 x 1080. Zero, negative, NaN
    // and infinite ratios all fall back to 640 x 480.
    const std::pair<double, cv::Size> cases[] = {
        {1.0, {640, 480}},   {1.25, {800, 600}},          {2.0, {1280, 960}}, {2.5, {1600, 1080}},
        {4.0, {1920, 1080}}, {0.0, {640, 480}},           {-1.0, {640, 480}},
        {std::numeric_limits<double>::quiet_NaN(), {640, 480}}, {std::numeric_limits<double>::infinity(), {640, 480}},
    };
    for (const auto& [ratio, bound] : cases)
        EXPECT_EQ(previewBound(ratio), bound) << ratio;
}

} // namespace
} // namespace quill
