// The processing component on pictures of a holder: it writes into the current picture in every
// storage location, converts formats it cannot take, keeps undo steps within a budget (or hands
// them to a host that keeps its own) and puts them back into the picture they came from.

#include "processing/PictureProcessor.h"

#include "processing/Adjustment.h"
#include "processing/UndoHistory.h"
#include "processing/UndoSink.h"
#include "pixels/WorkCancellation.h"

#include "ProcessingSupport_test.h"

#include <QImage>

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace quill {
namespace {

using test::noisePlanes;
using test::pictureOf;
using test::planesOf;
using test::sameMat;
using test::TestHost;

PicturePlanes expectedAfter(const Adjustment& adjustment, const PicturePlanes& source)
{
    // The colour plane starts empty for applyAdjustment to fill, and the alpha plane is cloned so
    // the adjustment can write it without touching the source's alpha.
    PicturePlanes target{cv::Mat(), source.alpha.clone()};
    applyAdjustment(adjustment, source, target);
    return target;
}

struct ProcessorFixture : testing::Test {
    TestHost host;
    PictureProcessor processor{host};

    // Pushes the picture and makes it current, so the processor's next call works on it. The
    // returned reference stays valid as the vector grows, because each Bitmap lives on the heap
    // behind its unique_ptr.
    Bitmap& add(std::unique_ptr<Bitmap> picture)
    {
        host.pictures.push_back(std::move(picture));
        host.current = int(host.pictures.size()) - 1;
        return *host.pictures.back();
    }
};

TEST_F(ProcessorFixture, AppliesInEveryLocationAndUndoesExactly)
{
    const PicturePlanes source = noisePlanes();
    const Adjustment adjustment = Wave{3, 11, 20, 30}; // moves colours and alpha alike
    const PicturePlanes expected = expectedAfter(adjustment, source);
    // Each pass adds a fresh picture and undoes its step, so after the loop the history holds
    // nothing and each location starts from the same source.
    for (const Location location : {Location::Memory, Location::File, Location::PlatformBitmap}) {
        Bitmap& picture = add(pictureOf(source));
        // Lets even this small picture be moved to File; the ASSERT below checks that the move
        // really happened before anything is applied.
        if (location == Location::File)
            picture.setMinFileSize(0);
        picture.setLocation(location);
        ASSERT_EQ(picture.getLocation(), location);
        processor.apply(adjustment);
        // The operation must leave the picture where it was stored, not only produce the right
        // pixels.
        EXPECT_EQ(picture.getLocation(), location);
        const PicturePlanes after = planesOf(picture);
        EXPECT_TRUE(sameMat(after.color, expected.color)) << int(location);
        EXPECT_TRUE(sameMat(after.alpha, expected.alpha)) << int(location);
        ASSERT_TRUE(processor.undo());
        const PicturePlanes undone = planesOf(picture);
        EXPECT_TRUE(sameMat(undone.color, source.color)) << int(location);
        EXPECT_TRUE(sameMat(undone.alpha, source.alpha)) << int(location);
    }
    // Three locations, each told once for the apply and once for the undo: 3 x 2 = 6
    // notifications.
    EXPECT_EQ(host.changes, 6);
    // Every step was undone inside the loop, so nothing is left to undo.
    EXPECT_FALSE(processor.undo());
}

TEST_F(ProcessorFixture, UndoTakesAwayAnAlphaPlaneARotationGave)
{
    Bitmap& picture = add(pictureOf(noisePlanes(20, 10, false)));
    processor.apply(Rotation{30, true, true, CornerFill::Transparent, 0});
    EXPECT_TRUE(picture.getHasAlphaChannel());
    EXPECT_EQ(picture.getWidth(), 23);
    // With CornerFill::Transparent the corner outside the turned picture gets alpha 0, so the new
    // alpha plane is not full.
    EXPECT_EQ(picture.getAlpha(0, 0), 0);
    EXPECT_FALSE(picture.getAlphaChannel().getFull());
    processor.undo();
    EXPECT_FALSE(picture.getHasAlphaChannel());
    EXPECT_EQ(picture.getWidth(), 20);
}

TEST_F(ProcessorFixture, NegativeTwiceIsTheIdentityInEveryFormat)
{
    for (const PixelFormat format : {PixelFormat::Gray1, PixelFormat::Gray8, PixelFormat::Gray16,
                                     PixelFormat::Rgb24, PixelFormat::Rgb48, PixelFormat::Palette8}) {
        auto made = std::make_unique<Bitmap>(13, 5, format);
        // The noise covers every byte of each row as calcRowLength gives it, so the test sees
        // every packed and padded byte.
        test::storeBytes(*made, test::noise(calcRowLength(13, bitsPerPixel(format), 8), 5, CV_8UC1));
        // Gives the palette distinct entries: entry i is {i, 255 - i, i / 2}.
        for (int i = 0; i < made->getPaletteLen(); ++i)
            made->setPalette(i, {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)});
        Bitmap& picture = add(std::move(made));
        const cv::Mat before = BitmapMat(picture, BitmapMat::Shape::Bytes).mat().clone();
        processor.negative();
        // Palette8 is inverted through its palette, not its indices. Entry 3 is {3, 252, 1}, so
        // its negative is {255 - 3, 255 - 252, 255 - 1} = {252, 3, 254}.
        if (format == PixelFormat::Palette8) {
            EXPECT_EQ(picture.getPalette(3), (Rgb{252, 3, 254}));
        } else {
            const cv::Mat once = BitmapMat(picture, BitmapMat::Shape::Bytes).mat();
            // In the other formats each byte is inverted, which is also why Gray16's bytes can be
            // checked one at a time.
            EXPECT_EQ(int(once.at<uchar>(1, 1)), 255 - before.at<uchar>(1, 1)) << int(format);
        }
        processor.negative();
        // Byte-for-byte equality after two negatives also shows the format was never converted
        // along the way; the next check confirms this.
        EXPECT_TRUE(sameMat(BitmapMat(picture, BitmapMat::Shape::Bytes).mat(), before)) << int(format);
        EXPECT_EQ(picture.getPixelFormat(), format);
    }
}

TEST_F(ProcessorFixture, FormatsAreConvertedOnlyAsFarAsNeeded)
{
    auto grey = std::make_unique<Bitmap>(8, 6, PixelFormat::Gray8);
    grey->fill(100);
    Bitmap& picture = add(std::move(grey));
    // A grey picture takes this adjustment as it is, so the format stays Gray8.
    processor.apply(ContrastBrightness{0, 10});
    EXPECT_EQ(picture.getPixelFormat(), PixelFormat::Gray8);
    EXPECT_EQ(picture.getScanLine(2)[3], 126);
    // This adjustment needs colour, so the picture is converted to Rgb24 first.
    processor.apply(HsvShift{40, 0, 0});
    EXPECT_EQ(picture.getPixelFormat(), PixelFormat::Rgb24);
    // Undo goes back to the grey picture as it was.
    processor.undo();
    processor.undo();
    EXPECT_EQ(picture.getPixelFormat(), PixelFormat::Gray8);
    EXPECT_EQ(picture.getScanLine(2)[3], 100);
}

TEST_F(ProcessorFixture, RemoveNoiseLeavesBlackAndWhiteWithoutSpecks)
{
    Bitmap& picture = add(pictureOf(noisePlanes(31, 17, false)));
    // Noise removal gives a one-bit picture, even from colour input.
    processor.removeNoise(2, false);
    ASSERT_EQ(picture.getPixelFormat(), PixelFormat::Gray1);
    cv::Mat bits(17, 31, CV_8UC1);
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x)
            bits.at<uchar>(y, x) = (picture.getScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
    // Every pixel must have at least one of its up to eight neighbours with the same bit. A lone
    // speck fails the test, and edge pixels only count neighbours inside the picture.
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 31; ++x) {
            bool alone = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if ((dx || dy) && nx >= 0 && ny >= 0 && nx < 31 && ny < 17 &&
                        bits.at<uchar>(ny, nx) == bits.at<uchar>(y, x))
                        alone = false;
                }
            EXPECT_FALSE(alone) << x << "," << y;
        }
    // The undo step holds the Rgb24 picture from before the conversion to Gray1.
    processor.undo();
    EXPECT_EQ(picture.getPixelFormat(), PixelFormat::Rgb24);
}

TEST_F(ProcessorFixture, WithoutConversionAWrongFormatIsRefusedUntouched)
{
    Bitmap& picture = add(pictureOf(noisePlanes(9, 9, false)));
    // With conversion off, an Rgb24 picture is refused by an operation that does not accept it.
    processor.setAutoConvertFormat(false);
    EXPECT_THROW(processor.removeNoise(2, false), std::invalid_argument);
    EXPECT_EQ(picture.getPixelFormat(), PixelFormat::Rgb24);
    // The refusal comes before any change, so no undo step is recorded.
    EXPECT_EQ(processor.undoHistory().count(), 0);
}

// A host with undo of its own: the processor hands it each copy and keeps none.
struct SinkHost : TestHost, UndoSink {
    // Each kept copy of the picture before a step, paired with the owner key it came from.
    std::vector<std::pair<std::unique_ptr<Bitmap>, const void*>> kept;

    // Returning itself as the sink makes the processor hand every before-copy here instead of to
    // its own history.
    UndoSink* undoSink() override { return this; }
    void keepBefore(std::unique_ptr<Bitmap> before, const void* owner) override
    {
        kept.emplace_back(std::move(before), owner);
    }
};

TEST(ProcessorWithSink, TheHostGetsThePictureAsItWas)
{
    SinkHost host;
    host.pictures.push_back(pictureOf(noisePlanes(20, 10, false)));
    const PicturePlanes source = planesOf(*host.pictures[0]);
    PictureProcessor processor(host);
    processor.apply(Rotation{30, true, true, CornerFill::Transparent, 0}); // grows, gains alpha
    processor.negative();
    ASSERT_EQ(host.kept.size(), 2u);
    const Bitmap& first = *host.kept[0].first;
    // The owner key is the Bitmap's own address, because TestHost's currentPictureOwner returns
    // pictures[current].get().
    EXPECT_EQ(host.kept[0].second, host.pictures[0].get());
    EXPECT_EQ(first.getWidth(), 20);
    EXPECT_FALSE(first.getHasAlphaChannel());
    EXPECT_TRUE(sameMat(planesOf(first).color, source.color));
    // The second copy was taken after the rotation, so it already has the alpha plane the rotation
    // gave.
    EXPECT_TRUE(host.kept[1].first->getHasAlphaChannel());
    // The processor keeps nothing when a sink takes the steps, so its own undo has nothing to do.
    EXPECT_TRUE(processor.undoHistory().isEmpty());
    EXPECT_FALSE(processor.undo());
    // With auto undo off, no copy is made, so the sink gets nothing more.
    processor.setAutoUndo(false);
    processor.negative();
    EXPECT_EQ(host.kept.size(), 2u);
}

// Whoever keeps the steps and whether undo is on, an operation that throws after the picture
// was converted for it leaves the picture as it was, format included, and records nothing.
TEST(ProcessorFailure, PutsThePictureBackAndRecordsNoStep)
{
    UserFilter broken;
    broken.size = 4;
    // All four combinations of who keeps the steps and whether undo is on.
    for (const bool hostKeeps : {false, true})
        for (const bool autoUndo : {true, false}) {
            SCOPED_TRACE(testing::Message() << "host keeps " << hostKeeps << ", auto undo " << autoUndo);
            // Both hosts are built each time. When the plain host is used, sinkHost.kept stays
            // empty, so the last check holds in every case.
            TestHost plainHost;
            SinkHost sinkHost;
            TestHost& host = hostKeeps ? sinkHost : plainHost;
            // Gray16 with an alpha plane, so that the picture is converted for the filter before
            // the filter throws.
            auto made = std::make_unique<Bitmap>(9, 7, PixelFormat::Gray16);
            test::storeBytes(*made, test::noise(calcRowLength(9, 16, 8), 7, CV_8UC1));
            // A different seed from the colour bytes, so the alpha cannot match them by chance.
            storeRows(test::noise(9, 7, CV_8UC1, 3), made->getAlphaChannel());
            const PicturePlanes source = planesOf(*made);
            const cv::Mat bytes = BitmapMat(*made, BitmapMat::Shape::Bytes).mat().clone();
            host.pictures.push_back(std::move(made));
            PictureProcessor processor(host);
            processor.setAutoUndo(autoUndo);
            EXPECT_THROW(processor.apply(broken), std::invalid_argument);
            const Bitmap& picture = *host.pictures[0];
            EXPECT_EQ(picture.getPixelFormat(), PixelFormat::Gray16);
            // Comparing raw bytes shows the conversion was undone exactly, not only the visible
            // values.
            EXPECT_TRUE(sameMat(BitmapMat(picture, BitmapMat::Shape::Bytes).mat(), bytes));
            EXPECT_TRUE(sameMat(planesOf(picture).alpha, source.alpha));
            EXPECT_EQ(processor.undoHistory().count(), 0);
            EXPECT_TRUE(sinkHost.kept.empty());
        }
}

// A host that puts the work on a thread and, like a Cancel, returns at once by throwing. Once the
// processor has passed the throw on, the picture is the host's again: the work has its own copy
// or never reads it.
struct CancellingHost : TestHost {
    std::thread worker;

    ~CancellingHost() override
    {
        if (worker.joinable())
            worker.join();
    }
    // Starts the work on a thread and throws at once, like a cancel that does not wait for the
    // work.
    void runWork(const QString&, std::int64_t, std::function<void()> work) override
    {
        // The thread captures this; it is joined in the test and again, if still joinable, in the
        // destructor.
        worker = std::thread([this, work] {
            try {
                work();
            } catch (const WorkCancelled&) {
                // Let go before it began.
            }
        });
        throw std::runtime_error("cancelled");
    }
};

TEST(ProcessorCancel, TheWorkLetsGoOfThePictureBeforeTheCancelReturns)
{
    for (const Location location : {Location::Memory, Location::PlatformBitmap, Location::File}) {
        SCOPED_TRACE(int(location));
        CancellingHost host;
        // Large, with alpha, so the work takes long enough to overlap the test's writes below.
        host.pictures.push_back(pictureOf(noisePlanes(400, 300, true)));
        Bitmap& picture = *host.pictures[0];
        if (location == Location::File)
            picture.setMinFileSize(0);
        picture.setLocation(location);
        PictureProcessor processor(host);
        // The host's exception passes through the processor unchanged.
        EXPECT_THROW(processor.negative(), std::runtime_error);
        // Written over and dropped at once: a work still reading it would see it change or vanish.
        picture.fill(0);
        host.pictures.clear();
        host.worker.join();
        // A cancelled operation does not tell the host of a change and records no step.
        EXPECT_EQ(host.changes, 0);
        EXPECT_TRUE(processor.undoHistory().isEmpty());
    }
}

TEST_F(ProcessorFixture, UndoReturnsToThePictureItCameFrom)
{
    Bitmap& first = add(pictureOf(noisePlanes(6, 6, false)));
    const cv::Mat firstBefore = planesOf(first).color;
    processor.negative();
    Bitmap& second = add(pictureOf(noisePlanes(5, 5, false)));
    const cv::Mat secondBefore = planesOf(second).color;
    processor.negative();
    // Making the first picture current shows that undo follows each step's owner, not the current
    // picture.
    host.current = 0;
    // Newest first: the second picture, though the first is current.
    ASSERT_TRUE(processor.undo());
    EXPECT_TRUE(sameMat(planesOf(second).color, secondBefore));
    ASSERT_TRUE(processor.undo());
    EXPECT_TRUE(sameMat(planesOf(first).color, firstBefore));
    // A step whose picture is gone is dropped.
    processor.negative();
    host.pictures.erase(host.pictures.begin());
    host.current = 0;
    // pictureOf returns nullptr for the missing owner, so undo reports false and discards the
    // step.
    EXPECT_FALSE(processor.undo());
    EXPECT_TRUE(processor.undoHistory().isEmpty());
}

TEST_F(ProcessorFixture, UndoStepsStayWithinTheBudget)
{
    add(pictureOf(noisePlanes(100, 10, true))); // 300 + 100 bytes a row: 4000 bytes a step
    // With 4000-byte steps, a third step would bring the total to 12000, above 9000. So only the
    // two newest fit, 8000 bytes.
    processor.undoHistory().setBudget(9000);
    for (int i = 0; i < 5; ++i)
        processor.negative();
    EXPECT_EQ(processor.undoHistory().count(), 2);
    EXPECT_EQ(processor.undoHistory().bytes(), 8000);
    // The newest step is kept even when it alone is over the budget.
    processor.undoHistory().setBudget(10);
    EXPECT_EQ(processor.undoHistory().count(), 1);
    // With auto undo off, no step is added, so the count stays at one.
    processor.setAutoUndo(false);
    processor.negative();
    EXPECT_EQ(processor.undoHistory().count(), 1);
}

} // namespace
} // namespace quill
