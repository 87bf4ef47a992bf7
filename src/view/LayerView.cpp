#include "view/LayerView.h"

#include "view/FramePixels.h"
#include "view/TargetRows.h"

#include <QImage>

namespace quill {

namespace {

// The first working buffer: a 24-bit platform bitmap of the client size, starting black.
std::unique_ptr<Bitmap> makeInitialBuffer(std::int32_t width, std::int32_t height)
{
    auto image = std::make_unique<QImage>(width, height, QImage::Format_BGR888);
    image->fill(0);
    auto buffer = std::make_unique<Bitmap>();
    buffer->wrapPlatformBitmap(std::move(image), true);
    return buffer;
}

std::unique_ptr<Bitmap> makeBackBuffer(std::int32_t width, std::int32_t height)
{
    auto buffer = std::make_unique<Bitmap>();
    buffer->setLocation(Location::PlatformBitmap);
    buffer->allocate(width, height, PixelFormat::Rgb24);
    return buffer;
}

// The host of a view that has none: every hook does nothing.
class NoHost final : public ViewHost {};

} // namespace

LayerView::LayerView(Color background) : background_(background), backBuffer_(makeBackBuffer(10, 10))
{
    followStack();
    auto layer = std::make_unique<Layer>(makeInitialBuffer(geometry_.getClientWidth(), geometry_.getClientHeight()));
    layer->visibleBox = false;
    layer->locked = true;
    stack_.push_back(std::move(layer));
    const Bitmap& bottom = stack_.front()->getBitmap();
    geometry_.setPictureSize(bottom.getWidth(), bottom.getHeight());
    lastWorkSize_ = {bottom.getWidth(), bottom.getHeight()};
    geometry_.updateLimits();
}

// The working buffer is the current layer's own buffer, so there is nothing to store back or
// synchronise before the layers go.
LayerView::~LayerView() = default;

ViewHost& LayerView::host() const
{
    static NoHost none;
    return host_ ? *host_ : none;
}

// --- Layer list ------------------------------------------------------------------------------------

void LayerView::currentChanged()
{
    notifyBitmapChanged();
    update();
}

void LayerView::setLayersCurrent(std::int32_t index)
{
    if (stack_.setCurrent(index))
        currentChanged();
}

// A new layer takes the working buffer's shape (location, size, pixel format), not its pixels.
std::unique_ptr<Layer> LayerView::makeLayerLikeWorkBitmap()
{
    return std::make_unique<Layer>(&getWorkBitmap());
}

std::int32_t LayerView::layersAdd()
{
    const std::int32_t index = stack_.add(makeLayerLikeWorkBitmap());
    currentChanged();
    clear();
    return index;
}

void LayerView::layersInsert(std::int32_t index)
{
    stack_.at(index); // the list's index error outside the list
    auto layer = makeLayerLikeWorkBitmap();
    // A fresh buffer holds whatever the allocation left; start it black like a new platform bitmap.
    layer->getBitmap().fill(0);
    stack_.insert(index, std::move(layer));
    currentChanged();
}

// Removing layers above the current one changes nothing the view shows of the working buffer.
void LayerView::layersRemove(std::int32_t index)
{
    if (stack_.remove(index) == LayerStack::Removal::Reselected)
        currentChanged();
}

void LayerView::layersClear()
{
    stack_.setCanvas(std::nullopt);
    if (stack_.resetToBottom())
        currentChanged();
    clear();
}

void LayerView::layersMove(std::int32_t from, std::int32_t to)
{
    if (stack_.move(from, to))
        currentChanged();
}

void LayerView::layersReplaceAll(LayerStack layers)
{
    if (layers.empty())
        stack_.keepBottomOnly();
    else
        stack_.replaceAll(std::move(layers));
    // The stack made the top layer current, even when it is not selectable.
    doLayersSync();
    notifyBitmapChanged();
    update();
}

void LayerView::layerChanged(std::int32_t index, StackChange::Kind kind)
{
    stack_.layerChanged(index, kind);
    update();
}

void LayerView::doLayersSync()
{
    // The working buffer is the current layer's buffer and a platform-bitmap buffer re-reads its
    // shape on every access, so only the picture size needs refreshing.
    const bool largest = layersSync_ && stack_.count() > 1;
    const std::int32_t width = stack_.pictureWidth(largest), height = stack_.pictureHeight(largest);
    geometry_.setPictureSize(width, height);
    if (largest)
        stack_.resizeAll(width, height, background_);
}

void LayerView::setLayersSync(bool value)
{
    if (value == layersSync_)
        return;
    layersSync_ = value;
    if (value)
        doLayersSync();
}

void LayerView::setLayersDrawBox(bool value)
{
    if (value == layersDrawBox_)
        return;
    layersDrawBox_ = value;
    update();
}

// --- Working buffer --------------------------------------------------------------------------------

QImage* LayerView::getPlatformBitmapHandle()
{
    Bitmap& work = getWorkBitmap();
    return work.getLocation() == Location::PlatformBitmap ? work.getPlatformBitmap() : nullptr;
}

void LayerView::clear()
{
    Bitmap& work = getWorkBitmap();
    work.fill(double(background_));
    work.removeAlphaChannel(false);
    stack_.layerChanged(stack_.current(), StackChange::Kind::Picture);
    update();
}

void LayerView::blank()
{
    Bitmap& work = getWorkBitmap();
    work.setWidth(1);
    work.setHeight(1);
    clear();
}

bool LayerView::getIsEmpty() const
{
    const Bitmap& work = getWorkBitmap();
    return work.getWidth() < 2 && work.getHeight() < 2;
}

bool LayerView::workHasPixels() const
{
    const Bitmap& work = getWorkBitmap();
    return work.getWidth() != 0 && work.getHeight() != 0;
}

void LayerView::removeAlphaChannel(bool merge)
{
    if (!getWorkBitmap().getHasAlphaChannel())
        return;
    getWorkBitmap().removeAlphaChannel(merge, background_);
    stack_.layerChanged(stack_.current(), StackChange::Kind::Picture);
}

void LayerView::setEnableAlphaChannel(bool value)
{
    if (value == enableAlphaChannel_)
        return;
    enableAlphaChannel_ = value;
    update();
}

void LayerView::setUsePlatformBitmaps(bool value)
{
    if (value == usePlatformBitmaps_)
        return;
    usePlatformBitmaps_ = value;
    // Leaving the platform bitmap lets the size rule choose between memory and a temporary file.
    getWorkBitmap().setLocation(value ? Location::PlatformBitmap : Location::File);
    notifyBitmapChanged();
    update();
}

void LayerView::setBackground(Color value)
{
    if (value == background_)
        return;
    background_ = value;
    update();
}

// --- Stack notification ----------------------------------------------------------------------------

// Every change of the stack reaches the host, whoever made it: a list operation of the view, a
// change made in place and reported through layerChanged, or undo swapping layers back.
void LayerView::followStack()
{
    stack_.setObserver([this](const LayerStack&, const StackChange& change) { host().viewStackChanged(change); });
}

void LayerView::pictureChanged()
{
    notifyBitmapChanged();
    layerChanged(stack_.current(), StackChange::Kind::Picture);
}

// --- Mouse -----------------------------------------------------------------------------------------

void LayerView::setMouseInteract(InteractionSet value)
{
    if (drag_.setMouseInteract(value))
        update();
}

void LayerView::dragLayerChanged(std::int32_t index)
{
    stack_.layerChanged(index, StackChange::Kind::Properties);
    update();
}

IntPoint LayerView::dragScrollBy(std::int32_t dx, std::int32_t dy)
{
    const IntPoint before{geometry_.getViewX(), geometry_.getViewY()};
    setViewXY(clampToInt32(std::int64_t(before.x) + dx), clampToInt32(std::int64_t(before.y) + dy));
    const IntPoint moved{geometry_.getViewX() - before.x, geometry_.getViewY() - before.y};
    if (moved != IntPoint{})
        preparePaintGeometry();
    return moved;
}

// --- Frames ----------------------------------------------------------------------------------------

bool LayerView::decorateBackground(Bitmap& target, const IntRect& whole)
{
    return host().viewDrawBackground(target, whole);
}

bool LayerView::decorateLayerBox(Bitmap& target, std::int32_t layer)
{
    return host().viewDrawLayerBox(target, layer);
}

bool LayerView::decorateLayerGrip(Bitmap& target, std::int32_t layer, int grip, const IntRect& rect)
{
    return host().viewDrawLayerGrip(target, layer, grip, rect);
}

std::array<IntRect, 8> LayerView::calcLayerGripCoords(std::int32_t layer) const
{
    return quill::calcLayerGripCoords(placements_.screenBox(stack_.at(layer)), geometry_.getGripHalfSize());
}

} // namespace quill
