/*
 * Tests LayerStack's editing operations through the change each reports to its observer, the
 * refusals that change nothing, how the current layer follows removals and replacements, and how
 * picture size, layers extent, flattened extent and canvas are derived. RecordedStack builds a
 * stack from names and installs an observer that appends every StackChange. Each test runs
 * operations, then compares names, current index and the recorded list. The parameterised cases
 * all start from A B Bm C, where Bm at index 2 is B's mask.
 */
#include "layers/LayerStack.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {
namespace {

using Kind = StackChange::Kind;

std::unique_ptr<Layer> named(const std::string& name, bool mask = false)
{
    auto layer = std::make_unique<Layer>();
    layer->name = name;
    layer->mask = mask;
    return layer;
}

// A stack built from names bottom-up (a name ending in "m" is a mask) that records its changes.
struct RecordedStack {
    explicit RecordedStack(const std::vector<std::string>& names)
    {
        // Layers are pushed before the observer is set, so building the stack records nothing; a
        // name ending in 'm', such as Bm, makes a mask.
        for (const std::string& name : names)
            stack.push_back(named(name, name.back() == 'm'));
        stack.setObserver(
            [this](const LayerStack&, const StackChange& change) { changes.push_back(change); });
    }

    std::string names() const
    {
        std::string all;
        for (const auto& layer : stack)
            all += (all.empty() ? "" : " ") + layer->name;
        return all;
    }

    LayerStack stack;
    std::vector<StackChange> changes;
};

// One parameterised case: the operation, then the names and current index expected after it and
// the single change it must raise.
struct OperationCase {
    const char* what;
    std::function<void(LayerStack&)> run;
    std::string names;
    std::int32_t current;
    StackChange change;
};

class LayerStackOperation : public ::testing::TestWithParam<OperationCase> {};

// Every operation reports itself once, with what it changed, after the change.
TEST_P(LayerStackOperation, RaisesOneChangeDescribingIt)
{
    const OperationCase& c = GetParam();
    RecordedStack s({"A", "B", "Bm", "C"});
    c.run(s.stack);
    EXPECT_EQ(s.names(), c.names);
    EXPECT_EQ(s.stack.current(), c.current);
    ASSERT_EQ(s.changes.size(), 1u);
    EXPECT_EQ(s.changes.front(), c.change);
}

// insert(2) falls between B and its mask, so D goes in below B at index 1. remove(1) takes Bm with
// B, two layers. replaceMerged(0, 1, ...) replaces A, B and Bm, three layers, with AB. move(1, 2)
// and move(3, 2) both end at A C B Bm, one carrying the pair above C, the other C below the pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayerStackOperation,
    ::testing::Values(
        OperationCase{
            "add", [](LayerStack& s) { s.add(named("D")); }, "A B Bm C D", 4, {Kind::Inserted, 4, 1}},
        OperationCase{"insert below a mask's owner",
                      [](LayerStack& s) { s.insert(2, named("D")); },
                      "A D B Bm C",
                      1,
                      {Kind::Inserted, 1, 1}},
        OperationCase{"remove a layer with its mask",
                      [](LayerStack& s) { s.remove(1); },
                      "A C",
                      0,
                      {Kind::Removed, 1, 2}},
        OperationCase{"move a pair up past the top",
                      [](LayerStack& s) { s.move(1, 2); },
                      "A C B Bm",
                      0,
                      {Kind::Moved, 2, 2, 1}},
        OperationCase{"move a layer down past a pair",
                      [](LayerStack& s) { s.move(3, 2); },
                      "A C B Bm",
                      0,
                      {Kind::Moved, 1, 1, 3}},
        OperationCase{
            "reset to bottom", [](LayerStack& s) { s.resetToBottom(); }, "A", 0, {Kind::Replaced, 0, 1}},
        OperationCase{
            "current", [](LayerStack& s) { s.setCurrent(3); }, "A B Bm C", 3, {Kind::Current, 3, 1}},
        OperationCase{"merge result",
                      [](LayerStack& s) { s.replaceMerged(0, 1, true, named("AB")); },
                      "AB C",
                      0,
                      {Kind::Replaced, 0, 3}},
        OperationCase{"properties",
                      [](LayerStack& s) { s.layerChanged(2, Kind::Properties); },
                      "A B Bm C",
                      0,
                      {Kind::Properties, 2, 1}}),
    [](const ::testing::TestParamInfo<OperationCase>& info) {
        // Parameter names may hold only letters, digits and underscores, so "move a pair up past
        // the top" becomes move_a_pair_up_past_the_top.
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(LayerStack, IgnoredOperationsChangeNothingAndRaiseNothing)
{
    RecordedStack s({"A", "B"});
    EXPECT_EQ(s.stack.remove(5), LayerStack::Removal::Ignored);
    // Index 7 is past the top; setCurrent(0) names the layer that is already current after
    // building.
    EXPECT_FALSE(s.stack.move(0, 7));
    EXPECT_FALSE(s.stack.setCurrent(0));
    RecordedStack alone({"A"});
    // The only layer cannot be removed, and resetToBottom has nothing to drop.
    EXPECT_EQ(alone.stack.remove(0), LayerStack::Removal::Ignored);
    EXPECT_FALSE(alone.stack.resetToBottom());
    EXPECT_TRUE(s.changes.empty());
    EXPECT_TRUE(alone.changes.empty());
    // Unlike the silent refusals above, insert at index 2 on two layers throws, and the stack
    // stays as it was.
    EXPECT_THROW(s.stack.insert(2, named("X")), std::out_of_range);
    EXPECT_EQ(s.names(), "A B");
}

// Removing a layer below the current one keeps the same layer current at its new index; removing
// one above it leaves the current index alone.
TEST(LayerStack, RemovalKeepsTheCurrentLayer)
{
    RecordedStack s({"A", "B", "C", "D"});
    s.stack.setCurrent(2);
    EXPECT_EQ(s.stack.remove(3), LayerStack::Removal::CurrentKept);
    EXPECT_EQ(s.stack.currentLayer().name, "C");
    // C moves from index 2 to 1 as A goes, and the current index follows it.
    EXPECT_EQ(s.stack.remove(0), LayerStack::Removal::Reselected);
    EXPECT_EQ(s.stack.currentLayer().name, "C");
}

TEST(LayerStack, ReplaceAllMakesTheTopCurrentEvenWhenNotSelectable)
{
    RecordedStack s({"A"});
    LayerStack read;
    read.push_back(named("X"));
    read.push_back(named("Y"));
    read.back()->selectable = false;
    // One Replaced change covers both new layers, and Y at index 1 becomes current although it is
    // not selectable.
    s.stack.replaceAll(std::move(read));
    EXPECT_EQ(s.names(), "X Y");
    EXPECT_EQ(s.stack.current(), 1);
    EXPECT_EQ(s.changes, (std::vector<StackChange>{{Kind::Replaced, 0, 2}}));
    // An empty replacement throws and leaves X Y in place.
    EXPECT_THROW(s.stack.replaceAll(LayerStack()), std::invalid_argument);
    EXPECT_EQ(s.names(), "X Y");
}

TEST(LayerStack, PictureSizeIsLayerZerosOrTheLargest)
{
    LayerStack stack;
    stack.push_back(std::make_unique<Layer>(std::make_unique<Bitmap>(4, 3, PixelFormat::Rgb24)));
    stack.push_back(std::make_unique<Layer>(std::make_unique<Bitmap>(2, 9, PixelFormat::Gray8)));
    // false gives layer 0's 4 x 3; true takes the largest of each side, width 4 from layer 0 and
    // height 9 from layer 1.
    EXPECT_EQ(stack.pictureWidth(false), 4);
    EXPECT_EQ(stack.pictureHeight(false), 3);
    EXPECT_EQ(stack.pictureWidth(true), 4);
    EXPECT_EQ(stack.pictureHeight(true), 9);
    stack.push_back(std::make_unique<Layer>(std::make_unique<Bitmap>(4, 9, PixelFormat::Rgb24)));
    std::vector<StackChange> changes;
    stack.setObserver([&](const LayerStack&, const StackChange& change) { changes.push_back(change); });
    // The third layer is already 4 x 9, so only layers 0 and 1 raise a change.
    stack.resizeAll(4, 9, 0);
    for (const auto& layer : stack) {
        EXPECT_EQ(layer->getBitmap().getWidth(), 4);
        EXPECT_EQ(layer->getBitmap().getHeight(), 9);
    }
    // The pictures changed in place: one change for each layer that was resized.
    using Kind = StackChange::Kind;
    EXPECT_EQ(changes, (std::vector<StackChange>{{Kind::Picture, 0, 1}, {Kind::Picture, 1, 1}}));
}

// Without a canvas the view shows layer 0 and a flattening spans from (0, 0) to the furthest edge
// of layer 0 and of every layer not cropped; a canvas is both, goes along with the stack and is
// dropped with its layers by a file of none.
TEST(LayerStack, CanvasIsThePictureShownAndFlattened)
{
    const auto layer = [](int width, int height, int x, int y, bool cropped) {
        auto made = std::make_unique<Layer>(std::make_unique<Bitmap>(width, height, PixelFormat::Rgb24));
        made->originX = x;
        made->originY = y;
        made->cropped = cropped;
        return made;
    };
    LayerStack stack;
    stack.push_back(layer(4, 3, 1, 2, false));
    stack.push_back(layer(5, 2, 6, -3, false));
    stack.push_back(layer(20, 20, 0, 0, true));
    // Layer 0 reaches 1 + 4 = 5 right and 2 + 3 = 5 down, and layer 1 reaches 6 + 5 = 11 right and
    // -3 + 2 = -1 down. The cropped 20 x 20 layer does not count, which gives 11 x 5.
    EXPECT_EQ(stack.layersExtent(), (LayersExtent{11, 5}));
    EXPECT_EQ(stack.flattenedExtent(), (LayersExtent{11, 5}));
    EXPECT_EQ(stack.pictureWidth(false), 4);

    stack.setCanvas(CanvasSize{30, 2});
    EXPECT_EQ(stack.flattenedExtent(), (LayersExtent{30, 2}));
    EXPECT_EQ(stack.layersExtent(), (LayersExtent{11, 5}));
    EXPECT_EQ(stack.pictureWidth(false), 30);
    EXPECT_EQ(stack.pictureHeight(false), 2);
    // With a canvas, pictureWidth(true) still counts the cropped layer's 20.
    EXPECT_EQ(stack.pictureWidth(true), 20);

    LayerStack moved(std::move(stack));
    EXPECT_EQ(moved.canvas(), (CanvasSize{30, 2}));
    LayerStack other;
    other.push_back(layer(2, 2, 0, 0, false));
    // swap trades the canvas along with the layers, leaving moved with none; other keeps it until
    // keepBottomOnly drops it.
    moved.swap(other);
    EXPECT_FALSE(moved.canvas());
    other.keepBottomOnly();
    EXPECT_FALSE(other.canvas());
}

} // namespace
} // namespace quill
