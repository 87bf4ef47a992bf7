/*
 * Saves and loads a view's layer stack as OpenRaster files. Saving flattens the stack, makes a
 * thumbnail of the flattened picture by area averaging, and works out the picture's top-left
 * corner from the layer origins. It then hands every layer, with those extras, to the writer.
 * Loading reads the whole file before it touches the view.
 */
#include "view/OpenRasterFile.h"

#include "document/Flatten.h"
#include "formats/ora/OpenRaster.h"
#include "formats/ora/OpenRasterFormat.h"
#include "pixels/Bitmap.h"
#include "view/LayerView.h"

#include <QFileInfo>

#include <algorithm>

namespace quill {

namespace {

// The flattened picture's top-left corner: layer 0 counts at (0, 0), every other layer that is
// not a mask at its origin.
void flattenOrigin(const LayerView& view, std::int32_t& x, std::int32_t& y)
{
    x = 0;
    y = 0;
    // Starting at 1 keeps layer 0 at (0, 0); min only ever moves the corner up or left, so it
    // never goes past zero.
    for (std::int32_t i = 1; i < view.stack().count(); ++i) {
        const Layer& layer = view.stack().at(i);
        if (!layer.mask) {
            x = std::min(x, layer.originX);
            y = std::min(y, layer.originY);
        }
    }
}

} // namespace

bool isOpenRasterName(const QString& fileName)
{
    return QFileInfo(fileName).suffix().compare(QLatin1String("ora"), Qt::CaseInsensitive) == 0;
}

void makeThumbnail(const Bitmap& picture, int side, Bitmap& thumbnail)
{
    Bitmap source;
    source.assign(picture);
    source.convertToPixelFormat(PixelFormat::Rgb24);
    const int width = source.getWidth(), height = source.getHeight();
    // Capping at 1.0 means small pictures are never enlarged, e.g. 800 x 600 with side 256 gives
    // scale 0.32 and a 256 x 192 thumbnail.
    const double scale = std::min(1.0, double(side) / std::max(width, height));
    const int outWidth = std::max(1, int(width * scale)), outHeight = std::max(1, int(height * scale));
    thumbnail.allocate(outWidth, outHeight, PixelFormat::Rgb24);
    // Each output pixel averages the block of source pixels that maps onto it.
    std::vector<std::uint32_t> sums(std::size_t(outWidth) * 3u);
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(outWidth));
    int sourceRow = 0;
    for (int oy = 0; oy < outHeight; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        std::fill(counts.begin(), counts.end(), 0u);
        // Each output row takes at least one source row, e.g. height 600 over 192 rows: oy 0 ends
        // at 600 / 192 = 3, so source rows 0 to 2.
        const int rowEnd = std::max(sourceRow + 1, int(std::int64_t(oy + 1) * height / outHeight));
        for (; sourceRow < rowEnd && sourceRow < height; ++sourceRow) {
            const std::uint8_t* row = source.getScanLine(sourceRow);
            for (int x = 0; x < width; ++x) {
                // Maps a source column to its output column: x 799 of 800 lands at 799 * 256 / 800
                // = 255.
                const auto ox = std::size_t(std::int64_t(x) * outWidth / width);
                for (int c = 0; c < 3; ++c)
                    sums[ox * 3 + std::size_t(c)] += row[x * 3 + c];
                ++counts[ox];
            }
        }
        std::uint8_t* out = thumbnail.getScanLine(oy);
        for (std::size_t i = 0; i < sums.size(); ++i)
            out[i] = std::uint8_t((sums[i] + counts[i / 3] / 2) / std::max(1u, counts[i / 3]));
    }
}

void saveStackAsOpenRaster(const LayerView& view, const QString& fileName)
{
    std::unique_ptr<Bitmap> merged;
    try {
        merged = flattenLayers(view.stack());
    } catch (const std::exception& error) {
        // A flattening failure reaches the caller as the same error type as a failed write.
        throw OpenRasterError(OpenRasterError::Action::Save, fileName.toStdString(), error.what());
    }
    Bitmap thumbnail;
    makeThumbnail(*merged, openRasterThumbnailSide, thumbnail);
    OpenRasterExtras extras{*merged, 0, 0, thumbnail};
    flattenOrigin(view, extras.originX, extras.originY);
    std::vector<const Layer*> layers;
    for (std::int32_t i = 0; i < view.stack().count(); ++i)
        layers.push_back(&view.stack().at(i));
    writeOpenRasterFile(fileName.toStdString(), layers, extras);
}

std::vector<std::string> loadStackFromOpenRaster(LayerView& view, const QString& fileName)
{
    LoadedOpenRaster loaded = readOpenRasterFile(fileName.toStdString());
    // Reached only if reading did not throw, so a failed read leaves the stack untouched.
    view.layersReplaceAll(std::move(loaded.layers));
    return loaded.unknownCompositeOps;
}

} // namespace quill
