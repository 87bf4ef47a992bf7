/*
 * Checks how a Layer is set up and copied: the defaults of a new layer, how its display size falls
 * back to its buffer's, which settings setDefaults resets, and how a layer built from a template
 * bitmap takes the shape and location but none of the pixels. Further cases cover ownership when a
 * buffer is adopted, replaced or deep-copied by assign. Every setting is run through
 * applySettings, settingsOf and assign. Shared user data is shown to outlive the layer that
 * allocated it. One case fills the heap with a glibc pattern through mallopt, so that new platform
 * bitmap bytes can be seen to be zeroed.
 */
#include "layers/Layer.h"
#include "layers/LayerSettings.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <malloc.h>

namespace quill {
namespace {

TEST(Layer, NewLayerHasTheDefaults)
{
    const Layer layer;
    EXPECT_EQ(layer.width, 0);
    EXPECT_EQ(layer.height, 0);
    EXPECT_TRUE(layer.visible);
    EXPECT_TRUE(layer.visibleBox);
    EXPECT_EQ(layer.transparency, 255);
    EXPECT_EQ(layer.originX, 0);
    EXPECT_EQ(layer.originY, 0);
    EXPECT_FALSE(layer.cropped);
    EXPECT_FALSE(layer.locked);
    EXPECT_TRUE(layer.selectable);
    // Magnification compares as a whole, so its on flag, factor, style and source must all match
    // at once.
    EXPECT_EQ(layer.magnify, (Magnification{false, 2.0, MagnifyStyle::Rectangle, MagnifySource::Canvas}));
    EXPECT_EQ(layer.operation, BlendOp::Normal);
    EXPECT_EQ(layer.userData, nullptr);
    EXPECT_EQ(layer.userDataLength, 0);
    EXPECT_EQ(layer.resampleFilter, Resampling::None);
    EXPECT_FALSE(layer.useResampleFilter);
    EXPECT_TRUE(layer.name.empty());
    EXPECT_FALSE(layer.mask);
    EXPECT_FALSE(layer.drawOuter);
    // No buffer was given, yet getBitmap still returns an object, just an empty one.
    EXPECT_TRUE(layer.getBitmap().isEmpty());
}

TEST(Layer, DisplaySizeFallsBackToTheBuffer)
{
    // Width and height are left at 0, and getWidth and getHeight answer with the buffer's 47 x 33.
    Layer layer(std::make_unique<Bitmap>(47, 33, PixelFormat::Rgb24));
    EXPECT_EQ(layer.getWidth(), 47);
    EXPECT_EQ(layer.getHeight(), 33);
    // Setting only the width overrides that one dimension: the height still comes from the buffer,
    // and the buffer itself keeps 47 columns.
    layer.width = 100;
    EXPECT_EQ(layer.getWidth(), 100);
    EXPECT_EQ(layer.getHeight(), 33);
    EXPECT_EQ(layer.getBitmap().getWidth(), 47);
}

TEST(Layer, SetDefaultsKeepsNameFiltersAndBuffer)
{
    Layer layer(std::make_unique<Bitmap>(47, 33, PixelFormat::Gray8));
    const Bitmap* buffer = &layer.getBitmap();
    layer.name = "Sky";
    layer.resampleFilter = Resampling::Lanczos3;
    layer.useResampleFilter = true;
    layer.transparency = 3;
    layer.locked = true;
    layer.magnify.factor = 4.0;
    layer.mask = true;
    // setDefaults resets transparency, lock, magnify factor and mask, but keeps the name, both
    // resampling fields and the very buffer object, at the same address and width.
    layer.setDefaults();
    EXPECT_EQ(layer.name, "Sky");
    EXPECT_EQ(layer.resampleFilter, Resampling::Lanczos3);
    EXPECT_TRUE(layer.useResampleFilter);
    EXPECT_EQ(&layer.getBitmap(), buffer);
    EXPECT_EQ(layer.getBitmap().getWidth(), 47);
    EXPECT_EQ(layer.transparency, 255);
    EXPECT_FALSE(layer.locked);
    EXPECT_EQ(layer.magnify.factor, 2.0);
    EXPECT_FALSE(layer.mask);
}

TEST(Layer, TemplateGivesShapeAndLocationButNotPixels)
{
    Bitmap shape;
    // A minimum file size of 0 puts any allocation in a file, so the layer's copy can be seen to
    // take the File location over.
    shape.setMinFileSize(0);
    shape.allocate(47, 33, PixelFormat::Gray16);
    ASSERT_EQ(shape.getLocation(), Location::File);
    // Asking for the alpha channel gives the template an alpha plane, which the layer must not
    // take over.
    shape.getAlphaChannel();
    const Layer layer(&shape);
    EXPECT_NE(&layer.getBitmap(), &shape);
    EXPECT_EQ(layer.getBitmap().getWidth(), 47);
    EXPECT_EQ(layer.getBitmap().getHeight(), 33);
    EXPECT_EQ(layer.getBitmap().getPixelFormat(), PixelFormat::Gray16);
    EXPECT_EQ(layer.getBitmap().getLocation(), Location::File);
    EXPECT_FALSE(layer.getBitmap().getHasAlphaChannel());
}

TEST(Layer, PlatformTemplateGivesANewOwnedPlatformBitmap)
{
    QImage image(47, 33, QImage::Format_Indexed8);
    image.setColorCount(256);
    image.setColor(5, qRgb(1, 2, 3));
    Bitmap shape;
    // The template wraps a toolkit image with a 256-entry palette, and entry 5 is checked after
    // the copy.
    shape.wrapPlatformBitmap(&image, true);
    const Layer layer(&shape);
    const Bitmap& bitmap = layer.getBitmap();
    ASSERT_NE(bitmap.getPlatformBitmapIfAny(), nullptr);
    // The layer makes a new QImage of the same format instead of pointing at the caller's one.
    EXPECT_NE(bitmap.getPlatformBitmapIfAny(), &image);
    EXPECT_FALSE(bitmap.getWrapsPlatformBitmap()); // owned: destroyed with the layer
    EXPECT_EQ(bitmap.getPlatformBitmapIfAny()->format(), QImage::Format_Indexed8);
    EXPECT_EQ(bitmap.getWidth(), 47);
    EXPECT_EQ(bitmap.getPixelFormat(), PixelFormat::Palette8);
    // An entry written as qRgb(1, 2, 3) reads back as Rgb{3, 2, 1}, so the palette's component
    // order is the reverse of qRgb's arguments.
    EXPECT_EQ(bitmap.getPalette(5), (Rgb{3, 2, 1}));
}

// A new platform bitmap's bytes are whatever the heap held, and the padding at the end of each
// row reaches raw blocks, recovery copies and the clipboard as it is: the new layer's bytes are
// zero, padding included (the heap is filled with a pattern here, so that bytes left unset show).
TEST(Layer, PlatformTemplateGivesZeroBytesPaddingIncluded)
{
    for (const QImage::Format format :
         {QImage::Format_Mono, QImage::Format_Indexed8, QImage::Format_Grayscale8, QImage::Format_BGR888}) {
        SCOPED_TRACE(format);
        QImage image(5, 3, format);
        Bitmap shape;
        shape.wrapPlatformBitmap(&image, true);
        // A nonzero M_PERTURB makes glibc fill each new heap block with a pattern taken from 0xA5,
        // so any byte the layer leaves unset is nonzero; it is switched off right after the layer
        // is built.
        mallopt(M_PERTURB, 0xA5);
        const Layer layer(&shape);
        mallopt(M_PERTURB, 0);
        const QImage* made = layer.getBitmap().getPlatformBitmapIfAny();
        ASSERT_NE(made, nullptr);
        // Every format must have row padding for the check to mean anything: five BGR888 pixels
        // need 15 bytes in a 4-byte aligned row of 16, and five Mono pixels need less than one
        // byte.
        ASSERT_LT(made->width() * made->depth() / 8, made->bytesPerLine()) << "rows without padding";
        const uchar* bytes = made->constBits();
        // sizeInBytes covers every row with its padding, so a single unset pad byte fails the
        // check.
        EXPECT_TRUE(std::all_of(bytes, bytes + made->sizeInBytes(), [](uchar b) { return b == 0; }));
    }
}

TEST(Layer, AdoptingTakesTheBufferItself)
{
    auto buffer = std::make_unique<Bitmap>(4, 4, PixelFormat::Rgb24);
    Bitmap* raw = buffer.get();
    Layer layer(std::move(buffer));
    EXPECT_EQ(&layer.getBitmap(), raw);
    // replaceBitmap hands back the old buffer object itself, and passing nullptr leaves the layer
    // with an empty buffer rather than none.
    auto old = layer.replaceBitmap(nullptr);
    EXPECT_EQ(old.get(), raw);
    EXPECT_TRUE(layer.getBitmap().isEmpty());
}

// The settings themselves are checked field by field below (EverySettingTravels...).
TEST(Layer, AssignCopiesADeepBuffer)
{
    Layer source(std::make_unique<Bitmap>(47, 33, PixelFormat::Rgb24));
    source.getBitmap().fill(makeColor(1, 2, 3));
    source.getBitmap().setAlpha(4, 4, 44);

    Layer copy;
    // The alpha value 44 at (4, 4) shows that the alpha plane came along with the pixels.
    copy.assign(source);
    EXPECT_NE(&copy.getBitmap(), &source.getBitmap());
    EXPECT_EQ(copy.getBitmap().getAlpha(4, 4), 44);
    // Filling the copy with 0 leaves the source's first byte at 3, the last argument of makeColor,
    // so the two buffers share no storage.
    copy.getBitmap().fill(0);
    EXPECT_EQ(source.getBitmap().getScanLine(0)[0], 3);
}

// Every setting away from its default, so that one left out of a copy shows.
LayerSettings everySettingChanged()
{
    // Each field below differs from LayerSettings{}, which the test below asserts as a whole
    // before using it.
    LayerSettings s;
    s.width = 60;
    s.height = 70;
    s.visible = false;
    s.visibleBox = false;
    s.transparency = 12;
    s.originX = -5;
    s.originY = 6;
    s.cropped = true;
    s.locked = true;
    s.selectable = false;
    s.magnify = {true, 3.5, MagnifyStyle::Ellipse, MagnifySource::BackgroundLayer};
    s.operation = BlendOp::Screen;
    s.userData = std::make_shared<std::uint8_t[]>(8);
    s.userDataLength = 8;
    s.resampleFilter = Resampling::Bicubic;
    s.useResampleFilter = true;
    s.name = "Every field";
    s.mask = true;
    s.drawOuter = true;
    return s;
}

TEST(Layer, EverySettingTravelsThroughApplySettingsSettingsOfAndAssign)
{
    const LayerSettings changed = everySettingChanged();
    ASSERT_NE(changed, LayerSettings{});

    Layer layer(std::make_unique<Bitmap>(5, 5, PixelFormat::Rgb24));
    applySettings(layer, changed);
    // settingsOf reads back exactly what applySettings wrote, field by field.
    EXPECT_EQ(settingsOf(layer), changed);

    Layer copy;
    copy.assign(layer);
    LayerSettings copied = changed;
    copied.userDataLength = 0; // the copy shares the block without owning it
    EXPECT_EQ(settingsOf(copy), copied);

    // Back to the defaults, the kept fields aside.
    layer.setDefaults();
    // After setDefaults the layer should match LayerSettings defaults, except the name and the two
    // resampling fields, which setDefaults keeps.
    LayerSettings reset;
    reset.name = changed.name;
    reset.resampleFilter = changed.resampleFilter;
    reset.useResampleFilter = changed.useResampleFilter;
    EXPECT_EQ(settingsOf(layer), reset);
}

TEST(Layer, CopiedUserDataOutlivesItsSource)
{
    Layer copy;
    {
        Layer source;
        source.allocateUserData(16);
        // The 15 characters plus the terminating zero fill the 16 bytes exactly, so the string
        // check below stops inside the block.
        std::memcpy(source.userData.get(), "sixteen bytes!!", 16);
        copy.assign(source);
        // assign shares the pointer itself, not a duplicate of the bytes.
        EXPECT_EQ(copy.userData, source.userData);
        EXPECT_EQ(copy.userDataLength, 0);
    }
    // The source owned the block and is gone; the copy still reads the same bytes.
    ASSERT_NE(copy.userData, nullptr);
    // userData is a shared pointer, so the copy's reference keeps the block alive after the source
    // is destroyed.
    EXPECT_STREQ(reinterpret_cast<const char*>(copy.userData.get()), "sixteen bytes!!");
}

} // namespace
} // namespace quill
