#include "layers/StackEdit.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quill {
namespace {

// A layer of its own odd-sized picture (a pattern seeded by `seed`, an alpha row) and settings.
std::unique_ptr<Layer> patterned(const std::string& name, int seed, bool mask = false)
{
    auto layer = std::make_unique<Layer>();
    Bitmap& picture = layer->getBitmap();
    picture.allocate(7 + seed, 5, PixelFormat::Rgb24);
    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth() * 3; ++x)
            picture.getScanLine(y)[x] = std::uint8_t(x * seed + y * 11);
    picture.setAlpha(1, 2, 40 + seed);
    layer->name = name;
    layer->mask = mask;
    layer->originX = seed;
    layer->transparency = 100 + seed;
    return layer;
}

// A -- B -- Bm (B's mask) -- C, with C current.
LayerStack sampleStack()
{
    LayerStack stack;
    stack.push_back(patterned("A", 1));
    stack.push_back(patterned("B", 2));
    stack.push_back(patterned("Bm", 3, true));
    stack.add(patterned("C", 4));
    return stack;
}

// Which layer objects a stack holds, in order, with deep copies of their settings and pictures.
struct Snapshot {
    struct Entry {
        const Layer* identity;
        LayerSettings settings;
        std::unique_ptr<Bitmap> picture;
    };
    explicit Snapshot(const LayerStack& stack) : current(stack.current()), canvas(stack.canvas())
    {
        for (const auto& layer : stack) {
            auto copy = std::make_unique<Bitmap>();
            copy->assign(layer->getBitmap());
            entries.push_back({layer.get(), settingsOf(*layer), std::move(copy)});
        }
    }
    // Empty when the stack is exactly as the snapshot was taken.
    std::string differenceTo(const LayerStack& stack) const
    {
        if (stack.current() != current)
            return "current " + std::to_string(stack.current()) + " instead of " + std::to_string(current);
        if (stack.canvas() != canvas)
            return "another canvas";
        if (stack.size() != entries.size())
            return std::to_string(stack.size()) + " layers instead of " + std::to_string(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Layer& layer = *stack[i];
            if (&layer != entries[i].identity)
                return "another layer at " + std::to_string(i);
            if (settingsOf(layer) != entries[i].settings)
                return "settings of layer " + std::to_string(i);
            if (!samePicture(layer.getBitmap(), *entries[i].picture))
                return "picture of layer " + std::to_string(i);
        }
        return {};
    }
    std::int32_t current;
    std::optional<CanvasSize> canvas;
    std::vector<Entry> entries;
};

struct EditCase {
    const char* what;
    // Changes the stack; the edit is there to hand pictures over before they change.
    std::function<void(LayerStack&, StackEdit&)> change;
};

class StackEditRoundTrip : public ::testing::TestWithParam<EditCase> {};

// Undo gives back the stack as it was, bit for bit and with the very same layers, and redo the
// changed one; over and over.
TEST_P(StackEditRoundTrip, UndoAndRedoRestoreEachStateExactly)
{
    LayerStack stack = sampleStack();
    stack.setCurrent(1);
    stack.setCanvas(CanvasSize{12, 9});
    const Snapshot before(stack);
    StackEdit edit(stack);
    stack.keepRemovedLayers(true);
    GetParam().change(stack, edit);
    ASSERT_TRUE(edit.finish(stack, stack.takeRemovedLayers()));
    stack.keepRemovedLayers(false);
    const Snapshot after(stack);
    for (int round = 0; round < 2; ++round) {
        edit.exchange(stack);
        EXPECT_EQ(before.differenceTo(stack), "") << "undo, round " << round;
        edit.exchange(stack);
        EXPECT_EQ(after.differenceTo(stack), "") << "redo, round " << round;
    }
}

// Undo and redo are changes of the stack like any other: an observer learns of the order
// (Replaced), then of each layer whose settings or picture were swapped in place.
TEST(StackEdit, ExchangeRaisesTheOrderThenEachLayerSwappedInPlace)
{
    LayerStack stack = sampleStack();
    StackEdit edit(stack);
    stack.at(0).originX = 40;
    edit.keepPicture(stack.at(3));
    stack.at(3).getBitmap().fill(0);
    ASSERT_TRUE(edit.finish(stack, {}));
    std::vector<StackChange> changes;
    stack.setObserver([&](const LayerStack&, const StackChange& change) { changes.push_back(change); });
    edit.exchange(stack);
    using Kind = StackChange::Kind;
    EXPECT_EQ(changes, (std::vector<StackChange>{{Kind::Replaced, 0, 4},
                                                 {Kind::Properties, 0, 1},
                                                 {Kind::Picture, 3, 1}}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StackEditRoundTrip,
    ::testing::Values(
        EditCase{"add", [](LayerStack& s, StackEdit&) { s.add(patterned("D", 5)); }},
        EditCase{"insert below a mask's owner", [](LayerStack& s, StackEdit&) { s.insert(2, patterned("D", 5)); }},
        EditCase{"remove with the mask", [](LayerStack& s, StackEdit&) { s.remove(1); }},
        EditCase{"move a pair", [](LayerStack& s, StackEdit&) { s.move(1, 3); }},
        EditCase{"merge away two layers", [](LayerStack& s, StackEdit&) { s.replaceMerged(0, 1, true, patterned("M", 6)); }},
        EditCase{"replace all (a load with a canvas)",
                 [](LayerStack& s, StackEdit&) {
                     LayerStack loaded;
                     loaded.push_back(patterned("L1", 7));
                     loaded.push_back(patterned("L2", 8));
                     loaded.setCanvas(CanvasSize{30, 20});
                     s.replaceAll(std::move(loaded));
                 }},
        EditCase{"reset to the bottom layer (new), the canvas dropped",
                 [](LayerStack& s, StackEdit&) {
                     s.setCanvas(std::nullopt);
                     s.resetToBottom();
                 }},
        EditCase{"settings of two layers",
                 [](LayerStack& s, StackEdit&) {
                     s.at(3).originY = -9;
                     s.at(3).operation = BlendOp::Screen;
                     s.at(0).name = "renamed";
                     s.at(0).magnify.factor = 3.5;
                 }},
        EditCase{"picture changed in place",
                 [](LayerStack& s, StackEdit& e) {
                     e.keepPicture(s.at(3));
                     s.at(3).getBitmap().fill(0x123456);
                     s.at(3).getBitmap().removeAlphaChannel();
                 }},
        EditCase{"picture replaced, old one handed over",
                 [](LayerStack& s, StackEdit& e) {
                     auto rotated = std::make_unique<Bitmap>(5, 9, PixelFormat::Gray8);
                     rotated->fill(77);
                     e.keepPicture(s.at(0), s.at(0).replaceBitmap(std::move(rotated)));
                 }},
        EditCase{"settings changed, then the layer removed",
                 [](LayerStack& s, StackEdit&) {
                     s.at(3).transparency = 3;
                     s.remove(3);
                 }},
        EditCase{"a layer added and removed again, another moved",
                 [](LayerStack& s, StackEdit&) {
                     s.remove(s.add(patterned("T", 9)));
                     s.move(0, 3);
                 }}),
    [](const ::testing::TestParamInfo<EditCase>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

// Picking another layer, a picture kept but left as it was and a value written back unchanged
// are no change.
TEST(StackEdit, NothingToRecordWhenOnlyTheCurrentLayerChanged)
{
    LayerStack stack = sampleStack();
    StackEdit edit(stack);
    stack.setCurrent(0);
    edit.keepPicture(stack.at(1));
    stack.at(2).originX = stack.at(2).originX;
    EXPECT_FALSE(edit.finish(stack, {}));
    EXPECT_TRUE(edit.isEmpty());
    EXPECT_LT(edit.bytes(), pictureBytes(stack.at(1).getBitmap()));
}

// A slider drag: edits of settings alone join, and one that ends where it started is empty.
TEST(StackEdit, SettingsEditsJoinAndCancelOut)
{
    LayerStack stack = sampleStack();
    const Snapshot start(stack);
    StackEdit first(stack);
    stack.at(3).transparency = 20;
    ASSERT_TRUE(first.finish(stack, {}));
    StackEdit second(stack);
    stack.at(3).transparency = 30;
    stack.at(0).transparency = 7;
    ASSERT_TRUE(second.finish(stack, {}));
    ASSERT_TRUE(first.absorb(second));
    first.exchange(stack);
    EXPECT_EQ(start.differenceTo(stack), "");
    first.exchange(stack);

    StackEdit back(stack);
    stack.at(3).transparency = start.entries[3].settings.transparency;
    stack.at(0).transparency = start.entries[0].settings.transparency;
    ASSERT_TRUE(back.finish(stack, {}));
    ASSERT_TRUE(first.absorb(back));
    EXPECT_TRUE(first.isEmpty());

    // Edits that move layers do not join.
    StackEdit moved(stack);
    stack.move(0, 3);
    ASSERT_TRUE(moved.finish(stack, {}));
    StackEdit settings(stack);
    stack.at(0).visible = false;
    ASSERT_TRUE(settings.finish(stack, {}));
    EXPECT_FALSE(moved.absorb(settings));
}

// The size counts what the edit holds: the removed layer with its picture.
TEST(StackEdit, BytesCountTheHeldPictures)
{
    LayerStack stack = sampleStack();
    stack.at(3).getBitmap().allocate(40, 30, PixelFormat::Rgb24);
    const std::int64_t pictureC = pictureBytes(stack.at(3).getBitmap());
    ASSERT_GE(pictureC, 40 * 30 * 3);
    StackEdit settingsOnly(stack);
    stack.at(3).originX = 50;
    ASSERT_TRUE(settingsOnly.finish(stack, {}));
    EXPECT_LT(settingsOnly.bytes(), pictureC);

    StackEdit removal(stack);
    stack.keepRemovedLayers(true);
    stack.remove(3);
    ASSERT_TRUE(removal.finish(stack, stack.takeRemovedLayers()));
    EXPECT_GE(removal.bytes(), pictureC);
    removal.exchange(stack); // back in the stack: the edit holds no picture now
    EXPECT_LT(removal.bytes(), pictureC);
}

// A layer that left the stack without being handed over cannot be brought back: the edit says so
// instead of keeping a step that would point at it.
TEST(StackEdit, ALayerLostUnrecordedIsAnError)
{
    LayerStack stack = sampleStack();
    StackEdit edit(stack);
    stack.remove(3); // not kept
    EXPECT_THROW(edit.finish(stack, {}), std::logic_error);

    LayerStack other = sampleStack();
    std::vector<LayerStack::Entry> spare;
    Layer stranger;
    Layer* order[] = {&stranger};
    EXPECT_THROW(other.restoreOrder(order, spare, 0), std::invalid_argument);
    EXPECT_EQ(other.count(), 4);
}

} // namespace
} // namespace quill
