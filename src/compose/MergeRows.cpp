/*
 * Provides the row sources that a merge pass reads: LayerRows gives a layer's colour and alpha
 * rows at its display size, RectRows gives a window of an existing picture, and MaskRows gives
 * 8-bit mask values. Each one decides at construction how its rows are served: straight from the
 * buffer through a RowTable, from a packed copy resampled to the display size, or from constant
 * rows. colour(), alpha() and row() then only index. ColourRowReader turns a row of any format
 * into Rgb, and expandBits spreads out 1-bit rows. Row addresses are captured once, except for
 * buffers in a temporary file, whose rows are fetched on each call.
 */
#include "compose/MergeRows.h"

#include "compose/Resample.h"
#include "compose/Resample1Bit.h"
#include "layers/Layer.h"
#include "pixels/Bitmap.h"
#include "pixels/PixelConversion.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace quill::merge {

namespace {

using Byte = std::uint8_t;

std::size_t area(int width, int height)
{
    return std::size_t(width) * std::size_t(height);
}

// Bytes per packed 1-bit row, rounded up: a width of 10 takes 2.
std::size_t bitRowBytes(int width)
{
    return (std::size_t(width) + 7) / 8;
}

// The first `rowBytes` bytes of every row, rows packed one after the other. Rows of a buffer in a
// temporary file are fetched one at a time, so each is copied before the next is asked for.
std::vector<Byte> packRows(const Bitmap& source, std::size_t rowBytes)
{
    const int height = source.getHeight();
    std::vector<Byte> packed(rowBytes * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::memcpy(packed.data() + rowBytes * std::size_t(y), source.getScanLine(y), rowBytes);
    return packed;
}

// Each row is converted to 24-bit through ColourRowReader and copied out straight away, because
// the reader may hand back the scratch row that the next row reuses.
std::vector<Byte> packColour(const Bitmap& source)
{
    const int width = source.getWidth();
    const std::size_t rowBytes = 3 * std::size_t(width);
    std::vector<Byte> packed(rowBytes * std::size_t(source.getHeight()));
    ColourRowReader reader(source);
    std::vector<Rgb> scratch(std::size_t(source.getWidth()));
    for (int y = 0; y < source.getHeight(); ++y)
        std::memcpy(packed.data() + rowBytes * std::size_t(y), reader.read(source.getScanLine(y), scratch.data()),
                    rowBytes);
    return packed;
}

// Fully transparent pixels turn mid-grey before resampling, so that a filter mixing them into
// their visible neighbours does not pull those towards whatever colour the hidden pixels had.
void greyUnderClearAlpha(std::vector<Byte>& colour, const Bitmap& plane)
{
    // The plane's width and height are taken to be the colour's; the only caller checks this with
    // isGray8Plane first.
    const int width = plane.getWidth();
    for (int y = 0; y < plane.getHeight(); ++y) {
        const Byte* alpha = plane.getScanLine(y);
        Byte* pixel = colour.data() + 3 * area(width, y);
        for (int x = 0; x < width; ++x, pixel += 3)
            if (alpha[x] == 0)
                pixel[0] = pixel[1] = pixel[2] = 128;
    }
}

bool isGray8Plane(const Bitmap* plane, int width, int height)
{
    return plane && plane->getPixelFormat() == PixelFormat::Gray8 && plane->getWidth() == width &&
           plane->getHeight() == height;
}

// Filters under which a 1-bit picture stays 1-bit.
bool keepsBits(Resampling filter)
{
    return filter == Resampling::None || filter == Resampling::ProjectBW || filter == Resampling::ProjectWB;
}

} // namespace

void expandBits(const std::uint8_t* bits, Rgb* out, int count)
{
    for (int x = 0; x < count; ++x) {
        // Bits run from the most significant one: column 10 is byte 1 shifted right by 5. A set
        // bit gives white and a clear one black.
        const Byte v = (bits[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        out[x] = Rgb{v, v, v};
    }
}

// --- RowTable ----------------------------------------------------------------------------------

RowTable::RowTable(const Bitmap* source) : source_(source)
{
    if (!source || source->isEmpty())
        return;
    // A file-backed buffer maps its rows a window at a time, so no addresses are kept, each lookup
    // calls getScanLine, and the source is marked as not readable from several threads.
    if (source->getLocation() == Location::File) {
        threadSafe_ = false;
        return;
    }
    rows_.resize(std::size_t(source->getHeight()));
    for (int y = 0; y < source->getHeight(); ++y)
        rows_[std::size_t(y)] = source->getScanLine(y);
}

const std::uint8_t* RowTable::operator()(int row) const
{
    // An empty table means each row is fetched from the source when it is asked for.
    return rows_.empty() ? source_->getScanLine(row) : rows_[std::size_t(row)];
}

// --- ColourRowReader ---------------------------------------------------------------------------

ColourRowReader::ColourRowReader(const Bitmap& source) : width_(source.isEmpty() ? 0 : source.getWidth())
{
    const PixelFormat format = source.getPixelFormat();
    // The kind is chosen once per buffer: an empty buffer reads black, Rgb24 rows are returned as
    // they lie, and 1-bit rows are expanded. Any other format goes through the painter's pixel
    // reader, or reads black when no reader exists for it.
    if (width_ == 0)
        kind_ = Kind::Black;
    else if (format == PixelFormat::Rgb24)
        kind_ = Kind::InPlace;
    else if (format == PixelFormat::Gray1)
        kind_ = Kind::Bits;
    else {
        reader_ = render::makePixelReader(source, BlendOp::Normal, false);
        kind_ = reader_.read ? Kind::Reader : Kind::Black;
        if (kind_ == Kind::Reader) {
            // The reader takes a list of column indices; 0..width-1 reads every column in order.
            columns_.resize(std::size_t(width_));
            std::iota(columns_.begin(), columns_.end(), 0);
        }
    }
    if (kind_ == Kind::Black)
        black_.resize(std::size_t(width_));
}

const Rgb* ColourRowReader::read(const std::uint8_t* row, Rgb* scratch) const
{
    switch (kind_) {
    case Kind::InPlace:
        // No copy is made: the pointer returned is the buffer's own row.
        return reinterpret_cast<const Rgb*>(row);
    case Kind::Bits:
        expandBits(row, scratch, width_);
        return scratch;
    case Kind::Reader:
        return reader_.read(*reader_.settings, row, columns_.data(), 0, width_, scratch);
    case Kind::Black:
        break;
    }
    return black_.data();
}

// --- LayerRows ---------------------------------------------------------------------------------

LayerRows::LayerRows(const Layer& layer, Resampling filter)
    : LayerRows(layer.getBitmap(), layer.getWidth(), layer.getHeight(), filter)
{
}

LayerRows::LayerRows(const Bitmap& bitmap, int width, int height, Resampling filter)
    : bitmap_(bitmap), plane_(bitmap_.getAlphaChannelIfAny()), width_(std::max(width, 0)),
      height_(std::max(height, 0))
{
    // With no display area both sizes become 0 and no source is prepared; rowWithin finds no row
    // in a height of 0, so these rows are never read.
    if (width_ == 0 || height_ == 0) {
        width_ = height_ = 0;
        return;
    }
    if (bitmap_.isEmpty()) {
        // Nothing to show at the display size: black and fully transparent.
        colourSource_ = ColourSource::Blank;
        alphaSource_ = AlphaSource::Clear;
        black_.resize(std::size_t(width_));
        constantAlpha_.assign(std::size_t(width_), 0);
        return;
    }
    // Only a buffer already at the display size is read directly, through the row table; any other
    // is resampled once into a packed copy.
    if (bitmap_.getWidth() == width_ && bitmap_.getHeight() == height_) {
        reader_ = std::make_unique<ColourRowReader>(bitmap_);
        colourRows_ = RowTable(&bitmap_);
    } else {
        makeResampledColour(filter);
    }

    // No plane means full coverage, a Gray8 plane at the display size is read directly, and any
    // other plane is resampled.
    if (!plane_) {
        alphaSource_ = AlphaSource::Opaque;
        constantAlpha_.assign(std::size_t(width_), 255);
    } else if (isGray8Plane(plane_, width_, height_)) {
        alphaSource_ = AlphaSource::Plane;
        alphaRows_ = RowTable(plane_);
    } else {
        makeResampledAlpha(filter);
    }
}

LayerRows::~LayerRows() = default;

void LayerRows::makeResampledColour(Resampling filter)
{
    const int sourceWidth = bitmap_.getWidth();
    const int sourceHeight = bitmap_.getHeight();
    // A 1-bit buffer is packed at its own bit stride. Filters that keep bits give 1-bit rows,
    // which colour() expands one row at a time; every other filter gives 24-bit rows.
    if (bitmap_.getPixelFormat() == PixelFormat::Gray1) {
        const std::vector<Byte> bits = packRows(bitmap_, bitRowBytes(sourceWidth));
        const ConstImageView source(bits.data(), std::ptrdiff_t(bitRowBytes(sourceWidth)), sourceWidth,
                                    sourceHeight);
        if (keepsBits(filter)) {
            packedStride_ = bitRowBytes(width_);
            packedColour_.resize(packedStride_ * std::size_t(height_));
            resample1Bit(source, {packedColour_.data(), std::ptrdiff_t(packedStride_), width_, height_},
                         filter);
            colourSource_ = ColourSource::PackedBits;
            return;
        }
        packedStride_ = 3 * std::size_t(width_);
        packedColour_.resize(packedStride_ * std::size_t(height_));
        resample1BitToRgb24(source, {packedColour_.data(), std::ptrdiff_t(packedStride_), width_, height_},
                            filter);
        colourSource_ = ColourSource::Packed24;
        return;
    }
    // Other formats are first packed as 24-bit, then greyed under clear alpha when the plane
    // matches the buffer's own size, then resampled with 3 channels.
    std::vector<Byte> colour = packColour(bitmap_);
    if (isGray8Plane(plane_, sourceWidth, sourceHeight))
        greyUnderClearAlpha(colour, *plane_);
    packedStride_ = 3 * std::size_t(width_);
    packedColour_.resize(packedStride_ * std::size_t(height_));
    resample({colour.data(), std::ptrdiff_t(3 * std::size_t(sourceWidth)), sourceWidth, sourceHeight}, 3,
             {packedColour_.data(), std::ptrdiff_t(packedStride_), width_, height_}, filter);
    colourSource_ = ColourSource::Packed24;
}

// The plane follows the pixels to the display size. A plane that lost step with its buffer's
// size (the view re-fits it only at its next update) is scaled from its own size.
void LayerRows::makeResampledAlpha(Resampling filter)
{
    alphaSource_ = AlphaSource::Packed;
    packedAlpha_.resize(area(width_, height_));
    const ImageView target{packedAlpha_.data(), std::ptrdiff_t(width_), width_, height_};
    // A plane that is empty or not 8-bit has no values to scale, so it counts as fully opaque.
    if (plane_->isEmpty() || plane_->getPixelFormat() != PixelFormat::Gray8) {
        std::fill(packedAlpha_.begin(), packedAlpha_.end(), Byte(255));
        return;
    }
    const int planeWidth = plane_->getWidth();
    const std::vector<Byte> plane = packRows(*plane_, std::size_t(planeWidth));
    resampleAlpha({plane.data(), std::ptrdiff_t(planeWidth), planeWidth, plane_->getHeight()}, target,
                  filter);
}

const Rgb* LayerRows::colour(int y, Rgb* scratch) const
{
    switch (colourSource_) {
    case ColourSource::Buffer:
        return reader_->read(colourRows_(y), scratch);
    case ColourSource::Packed24:
        return reinterpret_cast<const Rgb*>(packedColour_.data() + packedStride_ * std::size_t(y));
    case ColourSource::PackedBits:
        // The same scratch row is overwritten on every call, so each band passes its own.
        expandBits(packedColour_.data() + packedStride_ * std::size_t(y), scratch, width_);
        return scratch;
    case ColourSource::Blank:
        break;
    }
    return black_.data();
}

const std::uint8_t* LayerRows::alpha(int y) const
{
    switch (alphaSource_) {
    case AlphaSource::Plane:
        return alphaRows_(y);
    case AlphaSource::Packed:
        // Packed planes have rows of the display width, so row y starts at width × y.
        return packedAlpha_.data() + area(width_, y);
    case AlphaSource::Opaque:
    case AlphaSource::Clear:
        break;
    }
    // Opaque and Clear share one constant row of the display width, holding 255s or 0s.
    return constantAlpha_.data();
}

// --- RectRows ----------------------------------------------------------------------------------

RectRows::RectRows(const Bitmap& bitmap, int left, int top, int width, int height)
    : left_(left), top_(top), width_(width), height_(height), colourRows_(&bitmap),
      alphaRows_(bitmap.getAlphaChannelIfAny())
{
}

// --- MaskRows ----------------------------------------------------------------------------------

MaskRows::MaskRows(const Layer& mask)
    : bitmap_(mask.getBitmap()), width_(std::max(mask.getWidth(), 0)), height_(std::max(mask.getHeight(), 0))
{
    if (width_ == 0 || height_ == 0) {
        width_ = height_ = 0;
        return;
    }
    // Only a Gray8 buffer exactly at the display size is read in place. Anything else becomes a
    // zero-filled packed copy at the display size, and an empty buffer leaves it at 0, so the mask
    // covers nothing.
    const bool gray8 = bitmap_.getPixelFormat() == PixelFormat::Gray8;
    if (gray8 && bitmap_.getWidth() == width_ && bitmap_.getHeight() == height_) {
        inPlace_ = true;
        rows_ = RowTable(&bitmap_);
        return;
    }
    packed_.assign(area(width_, height_), 0);
    if (bitmap_.isEmpty())
        return;
    // Another format becomes grey values the way the painter converts a mask (it reading the
    // bytes as they lie would run past the rows of a 1-bit picture).
    std::unique_ptr<Bitmap> converted;
    // The conversion uses the buffer's own dither method and colour count.
    if (!gray8) {
        converted = std::make_unique<Bitmap>(bitmap_.getWidth(), bitmap_.getHeight(), PixelFormat::Gray8);
        convertPixels(bitmap_, *converted, bitmap_.getDitherMethod(), bitmap_.getQuantizeColorCount());
    }
    const Bitmap& grey = converted ? *converted : bitmap_;
    const std::vector<Byte> values = packRows(grey, std::size_t(grey.getWidth()));
    resample({values.data(), std::ptrdiff_t(grey.getWidth()), grey.getWidth(), grey.getHeight()}, 1,
             {packed_.data(), std::ptrdiff_t(width_), width_, height_}, Resampling::None);
}

MaskRows::~MaskRows() = default;

const std::uint8_t* MaskRows::row(int y) const
{
    return inPlace_ ? rows_(y) : packed_.data() + area(width_, y);
}

} // namespace quill::merge
