/*
 * Checks the eight grip boxes computed around a layer box, the hit test that maps a point to a
 * grip, and the view's drag controller, which hit-tests only the current layer's recorded
 * placement. A grip is a box reaching 4 pixels from its centre on each side, and the hit test
 * counts both of its edges.
 */
#include "view/LayerGrips.h"
#include "view/PaintFixture_test.h"

namespace quill {
namespace {

// The box a grip centred on (x, y) should have, spanning x - 4 to x + 4 and y - 4 to y + 4.
IntRect around(int x, int y)
{
    return {x - 4, y - 4, x + 4, y + 4};
}

TEST(LayerGrips, GripsSitOnCornersAndEdgeMiddles)
{
    const auto grips = calcLayerGripCoords(IntRect{10, 10, 110, 60});
    // The order is the four corners clockwise from top-left, then the left and right edge middles,
    // then the top and bottom edge middles. The middles of {10, 10, 110, 60} are x = 60 and y =
    // 35.
    const std::array<IntRect, 8> expected{around(10, 10), around(110, 10), around(110, 60), around(10, 60),
                                          around(10, 35), around(110, 35), around(60, 10),  around(60, 60)};
    EXPECT_EQ(grips, expected);
    // The middles truncate toward zero: (-2 + 1) / 2 = 0 and (-3 + 2) / 2 = 0.
    const auto small = calcLayerGripCoords(IntRect{-2, -3, 1, 2});
    EXPECT_EQ(small[4], around(-2, 0));
    EXPECT_EQ(small[6], around(0, -3));
}

TEST(LayerGrips, HitTestIncludesEveryEdgeAndPrefersEarlierGrips)
{
    struct Case {
        IntRect box;
        int x, y;
        Grip expected;
    };
    // (114, 64) is the bottom-right grip's far corner and still hits, while (115, 64) is one pixel
    // past it. A point on the box's centre, such as (60, 35), hits no grip.
    const Case cases[] = {
        {{10, 10, 110, 60}, 114, 64, Grip::BottomRight},
        {{10, 10, 110, 60}, 115, 64, Grip::None},
        {{10, 10, 110, 60}, 106, 56, Grip::BottomRight},
        {{10, 10, 110, 60}, 60, 6, Grip::TopSide},
        {{10, 10, 110, 60}, 14, 39, Grip::LeftSide},
        {{10, 10, 110, 60}, 110, 31, Grip::RightSide},
        {{10, 10, 110, 60}, 60, 64, Grip::BottomSide},
        {{10, 10, 110, 60}, 6, 64, Grip::BottomLeft},
        {{10, 10, 110, 60}, 110, 10, Grip::TopRight},
        {{10, 10, 110, 60}, 60, 35, Grip::None},
        // 6 pixels wide: top-left (6..14), top-side (mx = 13: 9..17) and top-right (12..20)
        // overlap; corners win and the top-side grip is never hit on the top edge.
        {{10, 10, 16, 60}, 12, 10, Grip::TopLeft},
        {{10, 10, 16, 60}, 15, 10, Grip::TopRight},
        // Tiny box: every grip overlaps; the first corner wins.
        {{-2, -3, 1, 2}, 0, 0, Grip::TopLeft},
        {{-2, -3, 1, 2}, 5, 6, Grip::BottomRight},
        {{-2, -3, 1, 2}, 4, -7, Grip::TopRight},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findLayerGripAt(c.box, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(LayerGrips, ViewTestsTheCurrentLayer)
{
    LayerView view;
    testing::preparePicture(view, 100, 80);
    Layer& layer = view.stack().at(view.layersAdd());
    // The grip test works on the box recorded for the layer, here {10, 10, 110, 60}.
    view.placements().record(layer, {{10, 10, 110, 60}, {}});
    EXPECT_EQ(view.dragController().findLayerGrip(114, 64), Grip::BottomRight);
    view.setLayersCurrent(0);
    // Once layer 0 is current, the added layer's grips are no longer tested, so the same point
    // hits nothing.
    EXPECT_EQ(view.dragController().findLayerGrip(114, 64), Grip::None);
}

} // namespace
} // namespace quill
