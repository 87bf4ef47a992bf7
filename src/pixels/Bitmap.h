#pragma once

#include "pixels/DisplaySettings.h"
#include "pixels/PixelTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QPaintDevice;

namespace quill {

class MappedFile;

enum class DitherMethod : std::uint8_t { Ordered, Threshold };
enum class HAlign : std::uint8_t { Left, Center, Right };
enum class VAlign : std::uint8_t { Top, Center, Bottom };

// Bits per pixel and channels of each pixel format.
int bitsPerPixel(PixelFormat format);
int channelsPerPixel(PixelFormat format);

// Bytes per row for width w, bits per pixel b and bit alignment a (a positive multiple of 8):
// a = 32 gives ((w * b + 31) >> 5) * 4, otherwise ((w * b + a - 1) / a) * (a / 8).
int calcRowLength(int width, int bitsPerPixel, int bitAlignment = 32);

// The image buffer: one picture of one pixel format, rows addressed from the top, an optional
// 8-bit alpha plane (itself a Bitmap) and a storage location that is process memory, a mapped
// temporary file or a platform bitmap (QImage).
class Bitmap {
  public:
    // An empty buffer.
    Bitmap();
    // An empty buffer, then allocate(width, height, format).
    Bitmap(int width, int height, PixelFormat format);
    // An alpha plane: Gray8 in the given location (PlatformBitmap becomes Memory), filled with 255.
    Bitmap(int width, int height, Location location);
    ~Bitmap();

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    // Process-wide threshold given to new buffers; -1 (the initial value) means half the available
    // physical memory, or 32 MiB when that cannot be read.
    static std::int64_t getDefaultMinFileSize();
    static void setDefaultMinFileSize(std::int64_t bytes);
    // Folder of the "IMG..." row files; empty means the system's temporary folder.
    static std::string getTempFolder();
    static void setTempFolder(std::string folder);

    // --- Rows and shape -----------------------------------------------------------------------
    // Address of row `row` (0 = top). In Location::File the pointer stays valid only until the
    // next getScanLine call on this buffer; use getRow/freeRow to hold several rows.
    std::uint8_t* getScanLine(int row);
    const std::uint8_t* getScanLine(int row) const;
    // Maps a row that stays valid until freeRow(row) or until the image is released.
    std::uint8_t* getRow(int row);
    void freeRow(int row);

    int getWidth() const;
    int getHeight() const;
    PixelFormat getPixelFormat() const;
    int getBitCount() const;
    int getChannelCount() const;
    int getRowLen() const;
    bool isEmpty() const;

    // Discards image and alpha plane and allocates the new shape by the location rule, unless
    // forceAllocate is false and the shape is unchanged. Pixel content is not initialised.
    void allocate(int width, int height, PixelFormat format);
    void freeImage(bool withAlpha = true);
    // Change one dimension keeping the pixels anchored at the top-left; the alpha plane follows.
    void setWidth(int width);
    void setHeight(int height);
    // Change the canvas size keeping the old picture at the given alignment; new pixels get
    // fillValue (as fill() reads it) and, when an alpha plane exists, fillAlpha.
    void resize(int width, int height, double fillValue, int fillAlpha, HAlign hAlign, VAlign vAlign);

    void setPixelFormat(PixelFormat format);
    void convertToPixelFormat(PixelFormat format);

    Location getLocation() const { return location_; }
    void setLocation(Location location);
    int getBitAlignment() const { return bitAlignment_; }
    void setBitAlignment(int bits);

    // --- Palette (Palette8) -------------------------------------------------------------------
    Rgb getPalette(int index) const;
    void setPalette(int index, Rgb colour);
    int getPaletteLen() const;

    // --- Platform bitmap ----------------------------------------------------------------------
    // Wraps an image the caller keeps owning (it must outlive the wrap).
    void wrapPlatformBitmap(QImage* image, bool freeOld);
    // Wraps an image the buffer owns from now on.
    void wrapPlatformBitmap(std::unique_ptr<QImage> image, bool freeOld);
    // Both move the buffer to Location::PlatformBitmap first. A QPainter may paint on the canvas;
    // end that painter before the buffer is reshaped.
    QImage* getPlatformBitmap();
    QPaintDevice* getCanvas();
    // The platform bitmap when the buffer is in Location::PlatformBitmap, else null.
    const QImage* getPlatformBitmapIfAny() const { return platformBitmap_; }
    bool getWrapsPlatformBitmap() const { return wrapsPlatformBitmap_; }

    // --- Content ------------------------------------------------------------------------------
    // Fills every pixel; value is read per format (a colour 0x00BBGGRR for the colour formats).
    void fill(double value);
    // The same on the inclusive rectangle, clipped to the buffer (x1 > x2 or y1 > y2: nothing).
    void fillRect(int x1, int y1, int x2, int y2, double value);
    // Deep copy of shape, rows, palette, display settings and (unless this is an alpha plane) alpha
    // plane.
    void assign(const Bitmap& source);
    // Copy of a platform bitmap (converted to the nearest pixel format this buffer supports).
    void assign(const QImage& source);
    // Like assign, but keeps this buffer's alpha plane (resized along) and clears full.
    void assignImage(const Bitmap& source);
    // Copies the inclusive rectangle (x1, y1)-(x2, y2) of this buffer to (destX, destY) of dest,
    // clipped to both (x1 > x2 or y1 > y2 copies nothing). dest must have the same pixel format. With
    // copyAlpha and an alpha plane here, dest gets an alpha plane and the alpha values follow.
    void copyRectTo(Bitmap& dest, int x1, int y1, int x2, int y2, int destX, int destY, bool copyAlpha) const;
    // Exchanges the pictures of two buffers without copying a row: rows, shape, palette, alpha
    // plane, the full flag and the display settings. Rows kept in process memory or a file go over
    // with their location; where both buffers keep theirs in a platform bitmap, each keeps its own
    // image object and only the images' contents change places, so that whoever holds one sees its
    // buffer's new picture. What governs new storage (file threshold, dithering) stays. Both must be
    // pictures, or both alpha planes.
    void swapPicture(Bitmap& other);

    // --- Alpha plane --------------------------------------------------------------------------
    bool getHasAlphaChannel() const { return alphaChannel_ != nullptr; }
    // The alpha plane, created fully opaque on first use. On an alpha plane: the plane itself.
    Bitmap& getAlphaChannel();
    // The alpha plane if one exists, else null (never creates).
    const Bitmap* getAlphaChannelIfAny() const { return alphaChannel_.get(); }
    Bitmap* getAlphaChannelIfAny() { return alphaChannel_.get(); }
    // Installs a Gray8 plane of this buffer's size (null removes the plane); returns the old one.
    std::unique_ptr<Bitmap> setAlphaChannel(std::unique_ptr<Bitmap> plane);
    int getAlpha(int x, int y);
    void setAlpha(int x, int y, int value);
    // Drops the alpha plane; with merge on an Rgb24 buffer each channel c first becomes
    // bg + floor((c - bg) * alpha / 256).
    void removeAlphaChannel(bool merge = false, Color background = 0xFFFFFF);
    // full = every byte of every row (8-bit aligned length) is 255.
    void syncFull();
    bool getIsAlphaPlane() const { return isAlphaPlane_; }

    // --- Flags and settings -------------------------------------------------------------------
    bool getFull() const { return full_; }
    void setFull(bool full) { full_ = full; }
    std::int64_t getMinFileSize() const { return minFileSize_; }
    void setMinFileSize(std::int64_t bytes) { minFileSize_ = bytes; }
    bool getForceAllocate() const { return forceAllocate_; }
    void setForceAllocate(bool force) { forceAllocate_ = force; }
    DitherMethod getDitherMethod() const { return ditherMethod_; }
    void setDitherMethod(DitherMethod method) { ditherMethod_ = method; }
    int getQuantizeColorCount() const { return quantizeColorCount_; }
    void setQuantizeColorCount(int count);
    int getCanvasCurrentAlpha() const { return canvasCurrentAlpha_; }
    void setCanvasCurrentAlpha(int value) { canvasCurrentAlpha_ = value; }

    // Display settings read when the buffer is drawn; assign copies them along.
    const DisplaySettings& getDisplaySettings() const { return display_; }
    void setDisplaySettings(const DisplaySettings& settings) { display_ = settings; }
    double getBlackValue() const { return display_.blackValue; }
    void setBlackValue(double value) { display_.blackValue = value; }
    double getWhiteValue() const { return display_.whiteValue; }
    void setWhiteValue(double value) { display_.whiteValue = value; }
    // Sets blackValue/whiteValue to the lowest/highest value of a Gray8, Gray16 or Float32 image.
    void autoCalcBWValues();
    // Per-channel brightness offsets: 0 red, 1 green, 2 blue, 3 unused by drawing.
    const std::array<std::int32_t, 4>& getChannelOffset() const { return display_.channelOffset; }
    std::int32_t getChannelOffset(int channel) const;
    void setChannelOffset(int channel, std::int32_t value);
    void setChannelOffset(const std::array<std::int32_t, 4>& offsets);
    bool getChannelOffsetActive() const { return display_.channelOffsetActive; }
    // For loaders that restore a stored flag as it was written.
    void setChannelOffsetActive(bool active) { display_.channelOffsetActive = active; }
    std::int32_t getContrast() const { return display_.contrast; }
    void setContrast(std::int32_t contrast) { display_.contrast = contrast; }

  private:
    void checkRow(int row) const;
    void checkPoint(int x, int y) const;
    void setShape(int width, int height, PixelFormat format);
    void allocateStore();
    void allocateMemory();
    bool allocateFile();
    void allocatePlatformBitmap();
    void releaseRows();
    void releasePlatformBitmap();
    void syncPlatform() const;
    // Size, format and palette: what describes the pixels, without the pixels.
    void swapShape(Bitmap& other);
    void swapImage(Bitmap& other);
    std::unique_ptr<Bitmap> makeScratch(Location location) const;
    std::unique_ptr<Bitmap> newAlphaPlane(bool opaque) const;
    void copyRowsFrom(const Bitmap& source);
    void copyPaletteFrom(const Bitmap& source);
    bool assignPixels(const Bitmap& source);
    void resizeKeeping(int width, int height);
    void moveContent(int x, int y, int width, int height, int destX, int destY);
    void adoptPlatformBitmap(QImage* image);
    std::uint8_t* fileRow(int row) const;

    struct MappedRow {
        int row;
        std::uint8_t* address;
    };

    // Storage
    std::unique_ptr<MappedFile> fileBuffer_;
    std::vector<Rgb> palette_;
    std::unique_ptr<Bitmap> alphaChannel_;
    std::uint8_t* alignedBits_ = nullptr;
    std::unique_ptr<std::uint8_t[]> bits_;
    QImage* platformBitmap_ = nullptr;
    std::unique_ptr<QImage> ownedPlatformBitmap_;
    std::vector<MappedRow> mappedRows_; // rows held by getRow in Location::File

    // Shape, kept in step with the platform bitmap by syncPlatform.
    mutable int width_ = 0;
    mutable int height_ = 0;
    mutable int bitCount_ = 0;
    mutable int channelCount_ = 0;
    mutable int rowLength_ = 0;
    mutable PixelFormat pixelFormat_ = PixelFormat::None;
    mutable int platformFormat_ = 0; // QImage::Format the shape was last read from

    bool isAlphaPlane_ = false;
    Location location_ = Location::File;
    bool full_ = false;
    bool wrapsPlatformBitmap_ = false;
    std::int64_t minFileSize_ = 0;
    DitherMethod ditherMethod_ = DitherMethod::Threshold;
    int quantizeColorCount_ = 256;
    DisplaySettings display_;
    int bitAlignment_ = 32;
    bool forceAllocate_ = true;
    int canvasCurrentAlpha_ = -1;
};

} // namespace quill
