#include "layers/Layer.h"

#include <QImage>

#include <cstring>

namespace quill {

namespace {

// A buffer of the template's shape without its pixels. A platform-bitmap template gets a new
// platform bitmap of the same platform format (and colour table), owned by the new buffer.
std::unique_ptr<Bitmap> shapedLike(const Bitmap& shape)
{
    auto bitmap = std::make_unique<Bitmap>();
    if (const QImage* image = shape.getPlatformBitmapIfAny()) {
        auto copy = std::make_unique<QImage>(image->width(), image->height(), image->format());
        copy->setColorTable(image->colorTable());
        // A new image's bytes are whatever the heap held; the layer starts blank instead, the
        // padding at the ends of its rows too (QImage::fill leaves it), which files and the
        // clipboard carry as it is.
        if (!copy->isNull())
            std::memset(copy->bits(), 0, std::size_t(copy->sizeInBytes()));
        bitmap->wrapPlatformBitmap(std::move(copy), true);
        return bitmap;
    }
    bitmap->setMinFileSize(shape.getMinFileSize());
    if (shape.getLocation() != bitmap->getLocation())
        bitmap->setLocation(shape.getLocation());
    bitmap->allocate(shape.getWidth(), shape.getHeight(), shape.getPixelFormat());
    return bitmap;
}

} // namespace

Layer::Layer(const Bitmap* shapeTemplate)
    : bitmap_(shapeTemplate ? shapedLike(*shapeTemplate) : std::make_unique<Bitmap>())
{
    setDefaults();
}

Layer::Layer(std::unique_ptr<Bitmap> adopted)
    : bitmap_(adopted ? std::move(adopted) : std::make_unique<Bitmap>())
{
    setDefaults();
}

Layer::~Layer() = default;

void Layer::setDefaults()
{
    LayerSettings defaults;
    defaults.name = std::move(name);
    defaults.resampleFilter = resampleFilter;
    defaults.useResampleFilter = useResampleFilter;
    // The user data block is not freed here: a reset layer simply stops referring to it.
    static_cast<LayerSettings&>(*this) = std::move(defaults);
}

void Layer::assign(const Layer& source)
{
    if (&source == this)
        return;
    static_cast<LayerSettings&>(*this) = source;
    // The block stays its source's: the copy refers to it without owning it.
    userDataLength = 0;
    bitmap_->assign(*source.bitmap_);
}

std::int32_t Layer::getWidth() const
{
    return width != 0 ? width : bitmap_->getWidth();
}

std::int32_t Layer::getHeight() const
{
    return height != 0 ? height : bitmap_->getHeight();
}

std::unique_ptr<Bitmap> Layer::replaceBitmap(std::unique_ptr<Bitmap> bitmap)
{
    std::swap(bitmap_, bitmap);
    if (!bitmap_)
        bitmap_ = std::make_unique<Bitmap>();
    return bitmap;
}

void Layer::allocateUserData(std::int32_t length)
{
    if (length <= 0) {
        userData.reset();
        userDataLength = 0;
        return;
    }
    userData = std::make_shared<std::uint8_t[]>(std::size_t(length));
    userDataLength = length;
}

} // namespace quill
