// Every operation of the processing component gives the same bytes on one thread as on several:
// the row bands and OpenCV's own loops follow the project's thread count, and no result depends
// on how the rows were shared out.

#include "processing/PictureProcessor.h"

#include "pixels/ParallelBands.h"
#include "processing/Adjustment.h"

#include "ProcessingSupport_test.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace quill {
namespace {

using test::noisePlanes;
using test::pictureOf;
using test::sameMat;
using test::TestHost;

// Each page's operation with settings that make it do its work.
std::vector<Adjustment> pageAdjustments()
{
    return {
        ContrastBrightness{20, 10},
        HsvShift{30, 10, -10},
        HslShift{30, 10, -10},
        RgbOffsets{10, -10, 5},
        filterPreset(FilterPreset::GaussianBlur, 7),
        Equalization{EqualizeMode::Luminance},
        BumpMap{},
        Lens{},
        Wave{},
        Morphology{MorphOperation::Open, 2, MorphShape::Ellipse},
        Rotation{30, true, true, CornerFill::Transparent, 0},
        FrequencyFilter{FrequencyPass::LowPass, 20},
        GammaCorrection{1.8},
        UnsharpMask{},
    };
}

struct ThreadCase {
    std::string name;
    std::function<void(PictureProcessor&)> operation;
};

// The pages' operations, then the two commands of their own.
std::vector<ThreadCase> threadCases()
{
    std::vector<ThreadCase> cases;
    for (const Adjustment& adjustment : pageAdjustments())
        cases.push_back({"page " + std::to_string(int(pageOf(adjustment))),
                         [adjustment](PictureProcessor& processor) { processor.apply(adjustment); }});
    cases.push_back({"negative", [](PictureProcessor& processor) { processor.negative(); }});
    cases.push_back({"noise removal", [](PictureProcessor& processor) { processor.removeNoise(2, false); }});
    return cases;
}

// The picture's bytes and its alpha plane after the operation on `threads` threads. Tall enough
// for several row bands of every operation, large enough for OpenCV to share its rows out.
PicturePlanes appliedOn(int threads, const ThreadCase& threadCase)
{
    const ScopedThreadCount count(threads);
    TestHost host;
    host.pictures.push_back(pictureOf(noisePlanes(301, 229)));
    PictureProcessor processor(host);
    threadCase.operation(processor);
    const Bitmap& picture = host.currentPicture();
    PicturePlanes result{BitmapMat(picture, BitmapMat::Shape::Bytes).mat().clone(), cv::Mat()};
    if (const Bitmap* alpha = picture.getAlphaChannelIfAny())
        result.alpha = BitmapMat(*alpha).mat().clone();
    return result;
}

TEST(ProcessingThreads, OneAndThreeThreadsGiveTheSameBytes)
{
    // A page added later belongs in the table too.
    std::set<PreviewPage> pages;
    for (const Adjustment& adjustment : pageAdjustments())
        pages.insert(pageOf(adjustment));
    EXPECT_EQ(pages.size(), std::variant_size_v<AdjustmentVariant>);

    for (const ThreadCase& threadCase : threadCases()) {
        SCOPED_TRACE(threadCase.name);
        const PicturePlanes one = appliedOn(1, threadCase);
        const PicturePlanes three = appliedOn(3, threadCase);
        EXPECT_TRUE(sameMat(one.color, three.color));
        ASSERT_EQ(one.hasAlpha(), three.hasAlpha());
        if (one.hasAlpha()) {
            EXPECT_TRUE(sameMat(one.alpha, three.alpha));
        }
    }
}

} // namespace
} // namespace quill
