/*
 * Implements the storage side of Bitmap: row lengths come from a per-format table, and the rows
 * live in heap memory, in a mapped temporary file, or in a QImage whose shape is re-read whenever
 * it changes outside the buffer. allocate discards the old storage and sets the shape through
 * setShape, then allocateStore picks the location by size and creates the rows. getScanLine and
 * getRow then address rows according to that location. Relocating, realigning and converting all
 * follow one pattern: makeScratch, allocate, copyRowsFrom and copyPaletteFrom, then swapImage. The
 * process-wide file threshold and temporary folder are shared by all buffers and guarded by an
 * atomic and a mutex.
 */
#include "pixels/Bitmap.h"

#include "pixels/HugePages.h"
#include "pixels/MappedFile.h"
#include "pixels/PixelConversion.h"
#include "pixels/PlatformImageFormat.h"
#include "pixels/SystemMemory.h"

#include <QImage>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>

namespace quill {

namespace {

// Row of the format table: bits per pixel, channel count and the name used in error messages.
struct FormatInfo {
    int bits;
    int channels;
    const char* name;
};

// Indexed by the PixelFormat value, so the order of these rows must follow the enumeration.
constexpr std::array<FormatInfo, 10> formatInfo = {{
    {0, 0, "None"},
    {1, 1, "Gray1"},
    {8, 1, "Palette8"},
    {8, 1, "Gray8"},
    {16, 1, "Gray16"},
    {24, 3, "Rgb24"},
    {32, 1, "Float32"},
    {32, 4, "Cmyk"},
    {48, 3, "Rgb48"},
    {24, 3, "CieLab"},
}};

// A format value past the table falls back to the None row, which gives 0 bits and 0 channels.
const FormatInfo& infoOf(PixelFormat format)
{
    const auto index = std::size_t(format);
    return index < formatInfo.size() ? formatInfo[index] : formatInfo[0];
}

// Threshold used when the available physical memory reads as zero or less.
constexpr std::int64_t fallbackMinFileSize = 33'554'432; // 32 MiB

// -1 means no process-wide setting: each new buffer asks automaticMinFileSize instead.
std::atomic<std::int64_t> defaultMinFileSizeSetting{-1};
std::mutex tempFolderMutex;
std::string tempFolderSetting;

// Half the available physical memory, read at most once a second: temporary buffers are made
// often and the figure moves slowly.
std::int64_t automaticMinFileSize()
{
    static std::mutex mutex;
    static std::int64_t cached = 0;
    static std::chrono::steady_clock::time_point readAt;
    const std::lock_guard lock(mutex);
    const auto now = std::chrono::steady_clock::now();
    if (cached == 0 || now - readAt > std::chrono::seconds(1)) {
        const std::int64_t available = availablePhysicalMemory();
        cached = available > 0 ? available / 2 : fallbackMinFileSize;
        readAt = now;
    }
    return cached;
}

// Only these four formats have a platform bitmap; Gray16 is stored there as Gray8.
PixelFormat platformFormatFor(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Gray16:
        return PixelFormat::Gray8;
    case PixelFormat::Float32:
    case PixelFormat::Cmyk:
    case PixelFormat::Rgb48:
    case PixelFormat::CieLab:
        throw std::runtime_error(std::string(infoOf(format).name) +
                                 " pixel format not allowed when Location=PlatformBitmap");
    default:
        return format;
    }
}

// True only for a 256-entry table whose entry i is the grey (i, i, i), so an Indexed8 image with
// it can be read as Gray8.
bool isGreyTable(const QList<QRgb>& table)
{
    if (table.size() != 256)
        return false;
    for (int i = 0; i < 256; ++i)
        if (table[i] != qRgb(i, i, i))
            return false;
    return true;
}

// Returned rather than thrown, so each caller throws it after its own failed allocation.
std::runtime_error outOfMemory(int width, int height)
{
    return std::runtime_error("Not enough memory for a picture of " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels");
}

// Writers of rows fill only a row's pixels: the bytes past them up to the row length are zeroed
// once here, so that stale heap bytes never reach saved blocks, copies or the clipboard.
void clearRowPadding(std::uint8_t* first, std::size_t rowLength, int height, int width, int bitCount)
{
    // Bytes the pixels actually cover. For example, Gray1 at width 10 uses (10 + 7) / 8 = 2 bytes;
    // with a 4-byte row, 2 bytes per row are zeroed.
    const std::size_t used = (std::size_t(width) * std::size_t(bitCount) + 7) / 8;
    if (used >= rowLength)
        return;
    for (int y = 0; y < height; ++y)
        std::memset(first + std::size_t(y) * rowLength + used, 0, rowLength - used);
}

} // namespace

int bitsPerPixel(PixelFormat format)
{
    return infoOf(format).bits;
}

int channelsPerPixel(PixelFormat format)
{
    return infoOf(format).channels;
}

// Example: width 10 at 24 bits is 240 bits. Alignment 32 gives ((240 + 31) >> 5) * 4 = 32 bytes,
// and alignment 16 gives ((240 + 15) / 16) * 2 = 30 bytes. Negative widths or bit counts count as
// 0.
int calcRowLength(int width, int bitsPerPixel, int bitAlignment)
{
    if (bitAlignment <= 0 || bitAlignment % 8 != 0)
        throw std::invalid_argument("The bit alignment of a row must be a positive multiple of 8, not " +
                                    std::to_string(bitAlignment));
    // The product is formed in 64 bits, so a wide row is reported by the check below instead of
    // overflowing int.
    const std::int64_t bits = std::int64_t(std::max(width, 0)) * std::max(bitsPerPixel, 0);
    const std::int64_t length = bitAlignment == 32
                                    ? ((bits + 31) >> 5) * 4
                                    : ((bits + bitAlignment - 1) / bitAlignment) * (bitAlignment / 8);
    if (length > std::numeric_limits<std::int32_t>::max())
        throw std::runtime_error("A picture row of " + std::to_string(width) + " pixels is too long");
    return int(length);
}

// --- Construction ----------------------------------------------------------------------------

Bitmap::Bitmap()
{
    // The threshold is read once, when the buffer is made; later changes to the default leave
    // existing buffers alone.
    const std::int64_t setting = defaultMinFileSizeSetting.load();
    minFileSize_ = setting != -1 ? setting : automaticMinFileSize();
}

Bitmap::Bitmap(int width, int height, PixelFormat format) : Bitmap()
{
    allocate(width, height, format);
}

// The flags are set before allocate, so the location rule and later syncPlatform calls already
// treat this buffer as an alpha plane.
Bitmap::Bitmap(int width, int height, Location location) : Bitmap()
{
    isAlphaPlane_ = true;
    location_ = location == Location::PlatformBitmap ? Location::Memory : location;
    allocate(width, height, PixelFormat::Gray8);
    fill(255);
}

Bitmap::~Bitmap()
{
    // Unmaps every row still held through getRow before the file and memory go.
    releaseRows();
}

std::int64_t Bitmap::getDefaultMinFileSize()
{
    return defaultMinFileSizeSetting.load();
}

void Bitmap::setDefaultMinFileSize(std::int64_t bytes)
{
    defaultMinFileSizeSetting.store(bytes);
}

std::string Bitmap::getTempFolder()
{
    const std::lock_guard lock(tempFolderMutex);
    return tempFolderSetting;
}

void Bitmap::setTempFolder(std::string folder)
{
    const std::lock_guard lock(tempFolderMutex);
    tempFolderSetting = std::move(folder);
}

// --- Shape -----------------------------------------------------------------------------------

int Bitmap::getWidth() const
{
    syncPlatform();
    return width_;
}

int Bitmap::getHeight() const
{
    syncPlatform();
    return height_;
}

PixelFormat Bitmap::getPixelFormat() const
{
    syncPlatform();
    return pixelFormat_;
}

int Bitmap::getBitCount() const
{
    syncPlatform();
    return bitCount_;
}

int Bitmap::getChannelCount() const
{
    syncPlatform();
    return channelCount_;
}

int Bitmap::getRowLen() const
{
    syncPlatform();
    return rowLength_;
}

bool Bitmap::isEmpty() const
{
    syncPlatform();
    return width_ == 0 || height_ == 0 || rowLength_ == 0 || bitCount_ == 0;
}

// Only the PlatformBitmap location forces 32-bit alignment; the other locations keep whatever
// setBitAlignment chose.
void Bitmap::setShape(int width, int height, PixelFormat format)
{
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixelFormat_ = format;
    bitCount_ = bitsPerPixel(format);
    channelCount_ = channelsPerPixel(format);
    if (location_ == Location::PlatformBitmap)
        bitAlignment_ = 32;
    rowLength_ = calcRowLength(width_, bitCount_, bitAlignment_);
}

// The application may reshape or redraw a platform bitmap behind the buffer's back, so the shape
// is re-read from it whenever its size or format no longer matches what was last seen.
void Bitmap::syncPlatform() const
{
    if (!platformBitmap_)
        return;
    QImage& image = *platformBitmap_;
    // The fast path compares against the cached shape; platformFormat_ set to -1 or 0 makes the
    // next call re-read the image.
    if (image.width() == width_ && image.height() == height_ && int(image.format()) == platformFormat_)
        return;
    convertToDirectImageFormat(image);
    PixelFormat format = pixelFormat_;
    switch (image.format()) {
    case QImage::Format_Mono:
        format = PixelFormat::Gray1;
        break;
    case QImage::Format_Grayscale8:
        format = PixelFormat::Gray8;
        break;
    case QImage::Format_Indexed8:
        // An alpha plane always reads an Indexed8 image as Gray8, whatever its colour table.
        format =
            isAlphaPlane_ || isGreyTable(image.colorTable()) ? PixelFormat::Gray8 : PixelFormat::Palette8;
        break;
    case QImage::Format_BGR888:
        format = PixelFormat::Rgb24;
        break;
    // Any other image format keeps the previous pixel format.
    default:
        break;
    }
    // Computed before the cached width and height are overwritten.
    const bool resized = image.width() != width_ || image.height() != height_;
    width_ = image.width();
    height_ = image.height();
    pixelFormat_ = format;
    bitCount_ = image.isNull() ? 0 : bitsPerPixel(format);
    channelCount_ = image.isNull() ? 0 : channelsPerPixel(format);
    // A QImage's own row length is used, not calcRowLength, because the image decides its padding.
    rowLength_ = image.isNull() ? 0 : int(image.bytesPerLine());
    platformFormat_ = int(image.format());
    // The alpha plane follows a size change the application made on the platform bitmap.
    if (resized && alphaChannel_)
        alphaChannel_->resizeKeeping(width_, height_);
}

// --- Storage ---------------------------------------------------------------------------------

void Bitmap::allocate(int width, int height, PixelFormat format)
{
    // Mapping the format first lets a Gray16 request match an existing Gray8 platform bitmap in
    // the check below.
    if (location_ == Location::PlatformBitmap)
        format = platformFormatFor(format);
    syncPlatform();
    // With forceAllocate_ false and an unchanged shape, the rows and the alpha plane are kept as
    // they are.
    if (!forceAllocate_ && std::max(width, 0) == width_ && std::max(height, 0) == height_ &&
        format == pixelFormat_)
        return;
    alphaChannel_.reset();
    // Must come before setShape: releaseRows unmaps the held rows with the current row length.
    releaseRows();
    // In PlatformBitmap the QImage object is kept, so allocatePlatformBitmap can reshape it in
    // place.
    if (location_ != Location::PlatformBitmap)
        releasePlatformBitmap();
    setShape(width, height, format);
    allocateStore();
    forceAllocate_ = false;
    full_ = false;
}

void Bitmap::allocateStore()
{
    const bool hasPixels = width_ > 0 && height_ > 0 && pixelFormat_ != PixelFormat::None;
    if (location_ == Location::PlatformBitmap) {
        allocatePlatformBitmap();
        return;
    }
    if (!hasPixels)
        return;
    // Location rule: above minFileSize the rows go to a temporary file, below it to memory.
    const std::int64_t size = std::int64_t(rowLength_) * height_;
    // A size exactly equal to minFileSize_ keeps the requested location. A default buffer starts
    // in File, so a small picture moves to Memory.
    if (location_ == Location::File && size < minFileSize_)
        location_ = Location::Memory;
    else if (location_ == Location::Memory && size > minFileSize_)
        location_ = Location::File;
    // If the temporary file cannot be made, the rows fall back to memory and no error reaches the
    // caller.
    if (location_ == Location::File && !allocateFile())
        location_ = Location::Memory;
    if (location_ == Location::Memory)
        allocateMemory();
    // Heap and file buffers keep their own 256-entry palette, starting black; a platform bitmap
    // uses its colour table instead.
    if (pixelFormat_ == PixelFormat::Palette8)
        palette_.assign(256, Rgb{});
}

void Bitmap::allocateMemory()
{
    // 32 spare bytes so that the first row can start on a 32-byte boundary.
    const std::size_t size = std::size_t(rowLength_) * std::size_t(height_) + 32;
    try {
        // The bytes are left uninitialised; only the row padding is cleared below.
        bits_ = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        adviseHugePages(bits_.get(), size);
    } catch (const std::bad_alloc&) {
        throw outOfMemory(width_, height_);
    }
    const auto address = reinterpret_cast<std::uintptr_t>(bits_.get());
    // Example: an address with remainder 5 is moved (32 - 5) % 32 = 27 bytes; an already aligned
    // one moves (32 - 0) % 32 = 0.
    alignedBits_ = bits_.get() + (32 - address % 32) % 32;
    clearRowPadding(alignedBits_, std::size_t(rowLength_), height_, width_, bitCount_);
}

bool Bitmap::allocateFile()
{
    try {
        // The file is sized to exactly the rows, with no alignment slack.
        fileBuffer_ = std::make_unique<MappedFile>(getTempFolder(), std::int64_t(rowLength_) * height_, true);
        return true;
    } catch (const std::exception&) {
        // No temporary file (full disk, missing folder): the rows stay in memory.
        fileBuffer_.reset();
        return false;
    }
}

void Bitmap::allocatePlatformBitmap()
{
    const bool hasPixels = width_ > 0 && height_ > 0 && pixelFormat_ != PixelFormat::None;
    QImage image;
    if (hasPixels) {
        // A null QImage after construction is how Qt reports that it could not get the memory.
        image = QImage(width_, height_, directImageFormat(pixelFormat_));
        if (image.isNull())
            throw outOfMemory(width_, height_);
        if (pixelFormat_ == PixelFormat::Gray1)
            image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
        else if (pixelFormat_ == PixelFormat::Palette8)
            image.setColorTable(QList<QRgb>(256, qRgb(0, 0, 0)));
        clearRowPadding(image.bits(), std::size_t(image.bytesPerLine()), image.height(), image.width(),
                        image.depth());
    }
    // Reshape in place: whoever holds the platform bitmap (a wrapping owner, the view's handle)
    // keeps a valid object.
    if (!platformBitmap_) {
        ownedPlatformBitmap_ = std::make_unique<QImage>();
        platformBitmap_ = ownedPlatformBitmap_.get();
    }
    *platformBitmap_ = std::move(image);
    platformFormat_ = int(platformBitmap_->format());
    // An empty shape leaves a null QImage with row length 0, so isEmpty reports true.
    rowLength_ = hasPixels ? int(platformBitmap_->bytesPerLine()) : 0;
}

void Bitmap::releaseRows()
{
    // Each getRow mapping is released separately from the band mapping that fileRow keeps inside
    // the MappedFile.
    for (const MappedRow& mapped : mappedRows_)
        MappedFile::unmap(mapped.address, rowLength_);
    mappedRows_.clear();
    fileBuffer_.reset();
    bits_.reset();
    alignedBits_ = nullptr;
    palette_.clear();
}

void Bitmap::releasePlatformBitmap()
{
    ownedPlatformBitmap_.reset();
    platformBitmap_ = nullptr;
    wrapsPlatformBitmap_ = false;
    // 0 marks no platform format, which the next syncPlatform ignores because platformBitmap_ is
    // null.
    platformFormat_ = 0;
}

void Bitmap::freeImage(bool withAlpha)
{
    releaseRows();
    releasePlatformBitmap();
    if (withAlpha)
        alphaChannel_.reset();
    // pixelFormat_ keeps its value; only the sizes go to 0.
    width_ = height_ = bitCount_ = channelCount_ = rowLength_ = 0;
    full_ = false;
}

void Bitmap::swapShape(Bitmap& other)
{
    using std::swap;
    // Swaps only the cached description; the rows themselves stay where they are.
    swap(palette_, other.palette_);
    swap(width_, other.width_);
    swap(height_, other.height_);
    swap(bitCount_, other.bitCount_);
    swap(channelCount_, other.channelCount_);
    swap(rowLength_, other.rowLength_);
    swap(pixelFormat_, other.pixelFormat_);
    swap(platformFormat_, other.platformFormat_);
}

// Exchanges the storage, including location and bit alignment. The file threshold, dither
// settings, alpha plane and flags stay with each buffer.
void Bitmap::swapImage(Bitmap& other)
{
    using std::swap;
    swap(fileBuffer_, other.fileBuffer_);
    swap(alignedBits_, other.alignedBits_);
    swap(bits_, other.bits_);
    swap(platformBitmap_, other.platformBitmap_);
    swap(ownedPlatformBitmap_, other.ownedPlatformBitmap_);
    swap(mappedRows_, other.mappedRows_);
    swapShape(other);
    swap(location_, other.location_);
    swap(wrapsPlatformBitmap_, other.wrapsPlatformBitmap_);
    // The alignment goes with the rows, because rowLength_ was computed from it.
    swap(bitAlignment_, other.bitAlignment_);
}

void Bitmap::swapPicture(Bitmap& other)
{
    if (&other == this)
        return;
    if (isAlphaPlane_ != other.isAlphaPlane_)
        throw std::invalid_argument("A picture and an alpha plane cannot exchange their pixels");
    using std::swap;
    // Both images are synced first, so the swapped shapes describe the contents that QImage::swap
    // exchanges.
    if (platformBitmap_ && other.platformBitmap_) {
        syncPlatform();
        other.syncPlatform();
        platformBitmap_->swap(*other.platformBitmap_);
        swapShape(other);
    } else {
        swapImage(other);
    }
    swap(alphaChannel_, other.alphaChannel_);
    swap(full_, other.full_);
    swap(display_, other.display_);
}

// An empty buffer that stores rows the way this one does: same threshold, alpha-plane flag and,
// except for platform bitmaps, alignment.
std::unique_ptr<Bitmap> Bitmap::makeScratch(Location location) const
{
    auto scratch = std::make_unique<Bitmap>();
    scratch->minFileSize_ = minFileSize_;
    scratch->location_ = location;
    scratch->bitAlignment_ = location == Location::PlatformBitmap ? 32 : bitAlignment_;
    scratch->isAlphaPlane_ = isAlphaPlane_;
    return scratch;
}

// --- Rows ------------------------------------------------------------------------------------

void Bitmap::checkRow(int row) const
{
    // isEmpty also syncs with the platform bitmap, so height_ is current when the message is
    // built.
    if (row < 0 || row >= height_ || isEmpty())
        throw std::out_of_range("Row " + std::to_string(row) + " is outside a picture of " +
                                std::to_string(height_) + " rows");
}

void Bitmap::checkPoint(int x, int y) const
{
    if (x < 0 || x >= width_ || y < 0 || y >= height_ || isEmpty())
        throw std::out_of_range("Pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is outside a picture of " + std::to_string(width_) + " x " +
                                std::to_string(height_));
}

std::uint8_t* Bitmap::fileRow(int row) const
{
    const std::int64_t length = rowLength_;
    const std::int64_t offset = std::int64_t(row) * length;
    // A row inside the current window comes back with no new mapping.
    if (std::uint8_t* address = fileBuffer_->windowAddress(offset, length))
        return address;
    // One mapping covers a band of rows (about 256 KiB) so that walking down the picture costs
    // one mapping per band, not per row; the previous band is released.
    const int band = int(std::max<std::int64_t>(1, (256 * 1024) / std::max<std::int64_t>(length, 1)));
    const int first = row - row % band;
    const int count = std::min(band, height_ - first);
    return fileBuffer_->mapWindow(std::int64_t(first) * length, std::int64_t(count) * length) +
           std::int64_t(row - first) * length;
}

// A row that may be written: a platform bitmap shared with another image is detached first.
std::uint8_t* Bitmap::getScanLine(int row)
{
    if (location_ != Location::PlatformBitmap)
        return const_cast<std::uint8_t*>(std::as_const(*this).getScanLine(row));
    syncPlatform();
    checkRow(row);
    // On a non-const QImage, scanLine detaches an image whose data is shared, so the pointer
    // addresses this buffer's own copy.
    return platformBitmap_->scanLine(row);
}

const std::uint8_t* Bitmap::getScanLine(int row) const
{
    syncPlatform();
    checkRow(row);
    switch (location_) {
    case Location::Memory:
        return alignedBits_ + std::size_t(row) * std::size_t(rowLength_);
    case Location::File:
        return fileRow(row);
    case Location::PlatformBitmap:
        // Reading neither detaches nor counts anything in the image, so threads drawing in bands
        // may read the rows of one platform bitmap at the same time.
        return std::as_const(*platformBitmap_).constScanLine(row);
    }
    // Reached only for a location value outside the three cases.
    return nullptr;
}

std::uint8_t* Bitmap::getRow(int row)
{
    if (location_ != Location::File)
        return getScanLine(row);
    checkRow(row);
    // Each call makes a separate mapping, even for a row already held, and records it so freeRow
    // or releaseRows can unmap it.
    std::uint8_t* address = fileBuffer_->map(std::int64_t(row) * rowLength_, rowLength_);
    mappedRows_.push_back({row, address});
    return address;
}

void Bitmap::freeRow(int row)
{
    // Searches from the newest entry, so a row held twice loses its latest mapping first. A row
    // that was never held is ignored.
    for (auto it = mappedRows_.rbegin(); it != mappedRows_.rend(); ++it) {
        if (it->row == row) {
            MappedFile::unmap(it->address, rowLength_);
            mappedRows_.erase(std::next(it).base());
            return;
        }
    }
}

void Bitmap::copyRowsFrom(const Bitmap& source)
{
    const int rows = std::min(getHeight(), source.getHeight());
    const int bytes = std::min(getRowLen(), source.getRowLen());
    if (rows <= 0 || bytes <= 0 || isEmpty() || source.isEmpty())
        return;
    // Identical row lengths let both heap blocks be copied in one memcpy of all rows.
    if (location_ == Location::Memory && source.location_ == Location::Memory &&
        rowLength_ == source.rowLength_) {
        std::memcpy(alignedBits_, source.alignedBits_, std::size_t(rowLength_) * std::size_t(rows));
        return;
    }
    if (location_ == Location::File && source.location_ == Location::File &&
        rowLength_ == source.rowLength_) {
        fileBuffer_->copyFrom(*source.fileBuffer_, 0, 0, std::int64_t(rowLength_) * rows);
        return;
    }
    // The general path copies the shorter of the two row lengths, row by row, through each
    // buffer's own row addressing.
    for (int y = 0; y < rows; ++y)
        std::memcpy(getScanLine(y), source.getScanLine(y), std::size_t(bytes));
}

// --- Palette ---------------------------------------------------------------------------------

int Bitmap::getPaletteLen() const
{
    // Only Palette8 has a palette; every other format reports length 0.
    if (getPixelFormat() != PixelFormat::Palette8)
        return 0;
    if (platformBitmap_)
        return int(platformBitmap_->colorCount());
    return int(palette_.size());
}

Rgb Bitmap::getPalette(int index) const
{
    if (index < 0 || index >= getPaletteLen())
        throw std::out_of_range("Palette entry " + std::to_string(index) + " does not exist");
    if (platformBitmap_) {
        const QRgb c = platformBitmap_->color(index);
        // The QRgb's alpha is dropped.
        return {std::uint8_t(qBlue(c)), std::uint8_t(qGreen(c)), std::uint8_t(qRed(c))};
    }
    return palette_[std::size_t(index)];
}

void Bitmap::setPalette(int index, Rgb colour)
{
    if (index < 0 || index >= getPaletteLen())
        throw std::out_of_range("Palette entry " + std::to_string(index) + " does not exist");
    if (platformBitmap_)
        platformBitmap_->setColor(index, qRgb(colour.r, colour.g, colour.b));
    else
        palette_[std::size_t(index)] = colour;
}

void Bitmap::copyPaletteFrom(const Bitmap& source)
{
    // Copies nothing when either buffer is not Palette8.
    const int count = std::min(getPaletteLen(), source.getPaletteLen());
    for (int i = 0; i < count; ++i)
        setPalette(i, source.getPalette(i));
}

// --- Locations -------------------------------------------------------------------------------

void Bitmap::setLocation(Location location)
{
    syncPlatform();
    if (location == location_)
        return;
    // With no pixels, only the location changes; a leftover empty QImage is dropped.
    if (isEmpty()) {
        if (location_ == Location::PlatformBitmap)
            releasePlatformBitmap();
        location_ = location;
        return;
    }
    if (location == Location::PlatformBitmap) {
        // Gray16 is converted to Gray8 before the move, since a platform bitmap stores it that
        // way.
        if (pixelFormat_ == PixelFormat::Gray16)
            convertToPixelFormat(PixelFormat::Gray8);
        // Called only for its check: it throws for the formats a platform bitmap cannot hold.
        platformFormatFor(pixelFormat_);
    }
    auto scratch = makeScratch(location);
    scratch->allocate(width_, height_, pixelFormat_);
    scratch->copyRowsFrom(*this);
    scratch->copyPaletteFrom(*this);
    // The old storage ends up in the scratch buffer and is freed with it.
    swapImage(*scratch);
}

void Bitmap::setBitAlignment(int bits)
{
    // Only the alignment check is wanted here; a 1x1 row passes for every valid alignment.
    calcRowLength(1, 1, bits); // validates
    if (bits == bitAlignment_)
        return;
    // Makes the next allocate rebuild rows even if the shape is unchanged.
    forceAllocate_ = true;
    if (location_ != Location::Memory)
        return;
    if (isEmpty()) {
        bitAlignment_ = bits;
        rowLength_ = calcRowLength(width_, bitCount_, bits);
        return;
    }
    auto scratch = makeScratch(Location::Memory);
    scratch->bitAlignment_ = bits;
    scratch->allocate(width_, height_, pixelFormat_);
    scratch->copyRowsFrom(*this);
    scratch->copyPaletteFrom(*this);
    swapImage(*scratch);
    // The scratch's allocate cleared forceAllocate_ on the scratch only; it is set again here on
    // this buffer.
    forceAllocate_ = true;
}

void Bitmap::adoptPlatformBitmap(QImage* image)
{
    // Adopting the image already held keeps the rows; another image releases the current storage
    // first.
    if (image != platformBitmap_) {
        releaseRows();
        releasePlatformBitmap();
        platformBitmap_ = image;
    }
    location_ = Location::PlatformBitmap;
    bitAlignment_ = 32;
    // -1 never equals a QImage format, so syncPlatform below re-reads the whole shape.
    platformFormat_ = -1; // forces the shape to be read from the image
    syncPlatform();
}

void Bitmap::wrapPlatformBitmap(QImage* image, bool freeOld)
{
    if (freeOld)
        freeImage(true);
    if (!image)
        return;
    adoptPlatformBitmap(image);
    // Adopting the buffer's own QImage is not counted as wrapping a foreign image.
    if (image != ownedPlatformBitmap_.get())
        wrapsPlatformBitmap_ = true;
}

void Bitmap::wrapPlatformBitmap(std::unique_ptr<QImage> image, bool freeOld)
{
    if (freeOld)
        freeImage(true);
    if (!image)
        return;
    QImage* raw = image.get();
    // Must come before taking ownership: adoptPlatformBitmap releases the previously owned image,
    // which would otherwise be the new one.
    adoptPlatformBitmap(raw);
    ownedPlatformBitmap_ = std::move(image);
    wrapsPlatformBitmap_ = false;
}

QImage* Bitmap::getPlatformBitmap()
{
    setLocation(Location::PlatformBitmap);
    // An empty buffer's setLocation only changes the location, so a null QImage is created to hand
    // out.
    if (!platformBitmap_) {
        ownedPlatformBitmap_ = std::make_unique<QImage>();
        platformBitmap_ = ownedPlatformBitmap_.get();
        platformFormat_ = int(platformBitmap_->format());
    }
    return platformBitmap_;
}

QPaintDevice* Bitmap::getCanvas()
{
    return getPlatformBitmap();
}

// --- Pixel format ----------------------------------------------------------------------------

void Bitmap::setPixelFormat(PixelFormat format)
{
    if (format == getPixelFormat())
        return;
    convertToPixelFormat(format);
}

void Bitmap::convertToPixelFormat(PixelFormat format)
{
    syncPlatform();
    if (location_ == Location::PlatformBitmap)
        format = platformFormatFor(format);
    if (format == pixelFormat_)
        return;
    // Set aside because allocate resets the alpha plane; it is restored after conversion.
    auto keptAlpha = std::move(alphaChannel_);
    if (isEmpty() || format == PixelFormat::None) {
        forceAllocate_ = true;
        allocate(width_, height_, format);
    } else {
        // A platform bitmap is converted through a memory scratch and copied back, so the same
        // QImage object stays in place for whoever holds it.
        auto converted = makeScratch(location_ == Location::PlatformBitmap ? Location::Memory : location_);
        // The scratch is made with this buffer's alpha-plane flag; it is cleared here so the
        // converted rows are stored as an ordinary picture.
        converted->isAlphaPlane_ = false;
        converted->allocate(width_, height_, format);
        convertPixels(*this, *converted, ditherMethod_, quantizeColorCount_);
        if (location_ == Location::PlatformBitmap) {
            forceAllocate_ = true;
            allocate(width_, height_, format);
            copyRowsFrom(*converted);
            copyPaletteFrom(*converted);
        } else {
            swapImage(*converted);
        }
    }
    alphaChannel_ = std::move(keptAlpha);
    full_ = false;
}

} // namespace quill
