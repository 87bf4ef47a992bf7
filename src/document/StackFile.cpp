#include "document/StackFile.h"

#include "document/GroupComposite.h"
#include "document/StackPicture.h"
#include "formats/lyr/LayerRecord.h"
#include "formats/lyr/LayersFile.h"
#include "formats/ora/OpenRaster.h"
#include "formats/ora/OpenRasterFormat.h"
#include "pixels/Bitmap.h"
#include "pixels/PictureLimits.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>

namespace quill {

namespace {

// Enough of the start of a file to tell its format: the layers file's magic, or a ZIP entry's
// header with its name and extra field (at most 30 + 2 x 65535 bytes) before the mime type.
constexpr qint64 sniffedBytes = 30 + 2 * 65535 + 64;

[[noreturn]] void failLoad(FileError::Kind kind, const QString& path, std::string detail)
{
    throw FileError(FileError::Action::Load, kind, path.toStdString(), std::move(detail));
}

// The format the content shows; none when the file cannot be read or shows neither.
std::optional<StackFormat> formatByContent(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray head = file.read(sniffedBytes);
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(head.constData()), std::size_t(head.size()));
    if (bytes.size() >= layersFileMagicSize &&
        std::memcmp(bytes.data(), layersFileMagic, layersFileMagicSize) == 0)
        return StackFormat::LayersFile;
    if (looksLikeOpenRaster(bytes))
        return StackFormat::OpenRaster;
    return std::nullopt;
}

OpenedStack openLayersFile(const QString& path, const Layer* previousBottom)
{
    LoadedLayers file = readLayersFile(path.toStdString(), previousBottom);
    if (file.status == LayersFileStatus::NotLayersFile)
        failLoad(FileError::Kind::AnyFile, path, "it is not a layers file or an OpenRaster file");
    if (file.status == LayersFileStatus::NoVersion)
        failLoad(FileError::Kind::LayersFile, path,
                 "its version number is " + std::to_string(file.version) +
                     ", but layers files are numbered from 1 (this program reads versions 1 to " +
                     std::to_string(layersFileVersion) + ")");
    OpenedStack opened;
    opened.format = StackFormat::LayersFile;
    opened.layers = std::move(file.layers);
    opened.layersVersion = file.version;
    opened.layersCodec = file.codec;
    return opened;
}

// Other programs multiply alpha by opacity: the opacity goes into the alpha plane (made from the
// transparency where there is none), so that the layer composes as it did there.
void foldOpacity(Layer& layer, double opacity)
{
    Bitmap& picture = layer.getBitmap();
    if (!picture.getHasAlphaChannel() && layer.transparency >= 255) {
        layer.transparency = int(std::nearbyint(std::clamp(opacity, 0.0, 1.0) * 255));
        return;
    }
    const auto limit = std::uint8_t(std::clamp(layer.transparency, 0, 255));
    Bitmap& alpha = picture.getAlphaChannel();
    for (int y = 0; y < alpha.getHeight(); ++y) {
        std::uint8_t* row = alpha.getScanLine(y);
        for (int x = 0; x < alpha.getWidth(); ++x)
            row[x] = std::uint8_t(std::nearbyint(std::min(row[x], limit) * std::clamp(opacity, 0.0, 1.0)));
    }
    alpha.syncFull();
    layer.transparency = 255;
}

// The group's layers composed on their own, in one layer with the group's name, opacity,
// visibility and operation.
std::unique_ptr<Layer> composedGroup(LayerStack& layers, const IsolatedGroup& group)
{
    std::vector<Layer*> members;
    for (std::size_t i = group.first; i < group.first + group.count; ++i)
        members.push_back(layers[i].get());
    auto composite = composeIsolated(members);
    foldOpacity(*composite, group.opacity);
    composite->name = group.name;
    composite->visible = group.visible;
    composite->operation = group.operation;
    return composite;
}

// The layer's picture and settings in a layer of their own (the stack keeps an empty one).
std::unique_ptr<Layer> takeLayer(Layer& layer)
{
    auto taken = std::make_unique<Layer>(layer.replaceBitmap(nullptr));
    applySettings(*taken, settingsOf(layer));
    return taken;
}

// Each isolated group of the file in place of its layers.
LayerStack withGroupsComposed(LayerStack layers, const std::vector<IsolatedGroup>& groups)
{
    if (groups.empty())
        return layers;
    LayerStack result;
    std::size_t next = 0;
    for (const IsolatedGroup& group : groups) {
        for (; next < group.first; ++next)
            result.push_back(takeLayer(*layers[next]));
        result.push_back(composedGroup(layers, group));
        next = group.first + group.count;
    }
    for (; next < layers.size(); ++next)
        result.push_back(takeLayer(*layers[next]));
    return result;
}

// The file's canvas becomes the stack's, kept through edits, unless it is one of our files whose
// canvas followed its layers (and still does): such a stack goes on following them.
void keepCanvas(const LoadedOpenRaster& file, LayerStack& layers)
{
    const CanvasSize canvas{file.canvasWidth, file.canvasHeight};
    if (canvas.width <= 0 || canvas.height <= 0 || layers.empty() ||
        !withinPictureLimits(canvas.width, canvas.height, 24, true))
        return;
    if (file.canvasFromLayers && layers.layersExtent() == LayersExtent{canvas.width, canvas.height})
        return;
    layers.setCanvas(canvas);
}

OpenedStack openOpenRaster(const QString& path)
{
    LoadedOpenRaster file = readOpenRasterFile(path.toStdString());
    OpenedStack opened;
    opened.format = StackFormat::OpenRaster;
    for (const IsolatedGroup& group : file.isolatedGroups)
        opened.composedGroups.push_back(group.name);
    opened.layers = withGroupsComposed(std::move(file.layers), file.isolatedGroups);
    opened.unknownCompositeOps = std::move(file.unknownCompositeOps);
    opened.canvasWidth = file.canvasWidth;
    opened.canvasHeight = file.canvasHeight;
    keepCanvas(file, opened.layers);
    return opened;
}

// A copy of the picture scaled down by area averaging to fit within side x side (a picture that
// fits already is copied). Colours are averaged weighted by their alpha, so that transparent
// pixels lend none of their colour; the result keeps an alpha plane when the picture has one.
void makeThumbnail(const Bitmap& picture, int side, Bitmap& thumbnail)
{
    const Bitmap* alpha = picture.getAlphaChannelIfAny();
    const int width = picture.getWidth(), height = picture.getHeight();
    const double scale = std::min(1.0, double(side) / std::max(width, height));
    const int outWidth = std::max(1, int(width * scale)), outHeight = std::max(1, int(height * scale));
    thumbnail.allocate(outWidth, outHeight, PixelFormat::Rgb24);
    std::unique_ptr<Bitmap> outAlpha = alpha ? std::make_unique<Bitmap>(outWidth, outHeight, Location::Memory) : nullptr;
    // Each output pixel averages the block of source pixels that maps onto it.
    std::vector<std::uint64_t> sums(std::size_t(outWidth) * 3u);
    std::vector<std::uint64_t> alphaSums(static_cast<std::size_t>(outWidth));
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(outWidth));
    int sourceRow = 0;
    for (int oy = 0; oy < outHeight; ++oy) {
        std::fill(sums.begin(), sums.end(), 0u);
        std::fill(alphaSums.begin(), alphaSums.end(), 0u);
        std::fill(counts.begin(), counts.end(), 0u);
        const int rowEnd = std::max(sourceRow + 1, int(std::int64_t(oy + 1) * height / outHeight));
        for (; sourceRow < rowEnd && sourceRow < height; ++sourceRow) {
            const std::uint8_t* row = picture.getScanLine(sourceRow);
            const std::uint8_t* alphaRow = alpha ? alpha->getScanLine(sourceRow) : nullptr;
            for (int x = 0; x < width; ++x) {
                const auto ox = std::size_t(std::int64_t(x) * outWidth / width);
                const unsigned a = alphaRow ? alphaRow[x] : 255u;
                for (int c = 0; c < 3; ++c)
                    sums[ox * 3 + std::size_t(c)] += std::uint64_t(row[x * 3 + c]) * a;
                alphaSums[ox] += a;
                ++counts[ox];
            }
        }
        std::uint8_t* out = thumbnail.getScanLine(oy);
        for (std::size_t i = 0; i < sums.size(); ++i) {
            const std::uint64_t weight = alphaSums[i / 3];
            out[i] = std::uint8_t(weight == 0 ? 0 : (sums[i] + weight / 2) / weight);
        }
        if (outAlpha) {
            std::uint8_t* outRow = outAlpha->getScanLine(oy);
            for (std::size_t i = 0; i < alphaSums.size(); ++i)
                outRow[i] = std::uint8_t((alphaSums[i] + counts[i] / 2) / std::max(1u, counts[i]));
        }
    }
    if (outAlpha) {
        outAlpha->syncFull();
        thumbnail.setAlphaChannel(std::move(outAlpha));
    }
}

void saveOpenRaster(const LayerStack& stack, const QString& path)
{
    std::unique_ptr<Bitmap> merged;
    try {
        // Refused before anything is composed.
        checkOpenRasterLayers(stack.pointers());
        merged = composeVisibleStack(stack);
    } catch (const std::exception& error) {
        throw FileError(FileError::Action::Save, FileError::Kind::OpenRaster, path.toStdString(),
                        error.what());
    }
    Bitmap thumbnail;
    makeThumbnail(*merged, openRasterThumbnailSide, thumbnail);
    // Other programs have no mask layers: they are shown each masked layer with its mask's effect.
    std::vector<std::unique_ptr<Bitmap>> masked(stack.size());
    std::vector<const Bitmap*> shown(stack.size());
    for (std::size_t i = 0; i < stack.size(); ++i)
        shown[i] = (masked[i] = maskedPicture(stack, i)).get();
    writeOpenRasterFile(path.toStdString(), stack.pointers(),
                        {*merged, 0, 0, thumbnail, shown, stack.canvas().has_value()});
}

} // namespace

bool isOpenRasterName(const QString& path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("ora"), Qt::CaseInsensitive) == 0;
}

bool isStackFile(const QString& path)
{
    return formatByContent(path).has_value() || isOpenRasterName(path);
}

OpenedStack openStackFile(const QString& path, const Layer* previousBottom)
{
    const StackFormat format = formatByContent(path).value_or(
        isOpenRasterName(path) ? StackFormat::OpenRaster : StackFormat::LayersFile);
    return format == StackFormat::OpenRaster ? openOpenRaster(path) : openLayersFile(path, previousBottom);
}

void saveStackFile(const LayerStack& stack, const QString& path, std::int32_t layersCodec)
{
    if (isOpenRasterName(path))
        saveOpenRaster(stack, path);
    else
        writeLayersFile(path.toStdString(), stack, layersCodec);
}

} // namespace quill
