/*
 * Writes a pair of seeds for each file version from oldestLayersFileVersion to layersFileVersion
 * and for each of rawCodec and pngCodec, named v<version>-raw or -png followed by -picture.lyr or
 * -mixed.lyr. pictureStack and mixedStack build fresh stacks from makeLayer on every call.
 * writeSeed encodes a stack into a MemorySink, reads the bytes back and only then writes the file.
 * main stops with exit code 1 at the first seed that fails or at any std::exception.
 */
#include "formats/lyr/LayersFileReader.h"
#include "formats/lyr/LayersFileWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Writes the seed corpus of the layers-file fuzz target: small stacks in every file version and
// both codecs, with every pixel format the codec keeps, alpha planes, names, user data and masks.
// Each seed is read back before it is kept.

namespace fs = std::filesystem;
using namespace quill;

namespace {

std::unique_ptr<Layer> makeLayer(int width, int height, PixelFormat format, int seed, bool alpha)
{
    auto bitmap = std::make_unique<Bitmap>(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < bitmap->getRowLen(); ++x)
            bitmap->getScanLine(y)[x] = std::uint8_t(x * 37 + y * 11 + seed);
    // The palette loop runs getPaletteLen times, so it does nothing where that is zero; entry i
    // gets (i, 3i, 255 - i), e.g. entry 10 is (10, 30, 245).
    for (int i = 0; i < bitmap->getPaletteLen(); ++i)
        bitmap->setPalette(i, {std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(255 - i)});
    if (alpha)
        bitmap->setAlpha(0, 0, 17 + seed);
    return std::make_unique<Layer>(std::move(bitmap));
}

LayerStack pictureStack()
{
    LayerStack stack;
    stack.push_back(makeLayer(3, 2, PixelFormat::Rgb24, 1, true));
    stack.back()->transparency = 200;
    stack.back()->originX = -4;
    stack.back()->magnify = {true, 2.5, MagnifyStyle::Ellipse, MagnifySource::BackgroundLayer};
    stack.back()->operation = BlendOp::Screen;
    return stack;
}

LayerStack mixedStack(std::int32_t codec)
{
    LayerStack stack;
    stack.push_back(makeLayer(2, 2, PixelFormat::Palette8, 2, false));
    stack.back()->name = "base";
    stack.push_back(makeLayer(2, 2, PixelFormat::Gray8, 3, true));
    stack.back()->mask = true;
    stack.back()->allocateUserData(3);
    stack.push_back(makeLayer(9, 2, PixelFormat::Gray1, 4, false));
    stack.back()->selectable = false;
    stack.back()->drawOuter = true;
    // Only the raw codec gets the Gray16, Float32, Cmyk, Rgb48 and CieLab layers, so a mixed stack
    // for pngCodec holds three layers.
    if (codec == rawCodec) {
        stack.push_back(makeLayer(1, 2, PixelFormat::Gray16, 5, false));
        stack.push_back(makeLayer(1, 1, PixelFormat::Float32, 6, true));
        stack.push_back(makeLayer(1, 1, PixelFormat::Cmyk, 7, false));
        stack.push_back(makeLayer(1, 1, PixelFormat::Rgb48, 8, false));
        stack.push_back(makeLayer(1, 1, PixelFormat::CieLab, 9, false));
    }
    return stack;
}

bool writeSeed(const fs::path& path, const LayerStack& stack, std::int32_t codec, std::int32_t version)
{
    std::vector<const Layer*> layers;
    for (const auto& layer : stack)
        layers.push_back(layer.get());
    MemorySink sink;
    writeLayers(sink, layers, codec, version);
    // The read-back must report Loaded and as many layers as the stack had; the path string is
    // passed as the name.
    const LoadedLayers check = readLayers(sink.bytes(), path.string());
    if (check.status != LayersFileStatus::Loaded || check.layers.size() != stack.size()) {
        std::fprintf(stderr, "Seed %s does not read back\n", path.c_str());
        return false;
    }
    // trunc replaces any seed already at this path.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(sink.bytes().data()), std::streamsize(sink.bytes().size()));
    return bool(file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: %s <seed folder>\n", argv[0]);
        // A usage error exits with 2, apart from the 1 of a failed seed.
        return 2;
    }
    const fs::path folder(argv[1]);
    fs::create_directories(folder);
    int written = 0;
    try {
        for (std::int32_t version = oldestLayersFileVersion; version <= layersFileVersion; ++version) {
            for (const std::int32_t codec : {rawCodec, pngCodec}) {
                const std::string stem = "v" + std::to_string(version) + (codec == rawCodec ? "-raw" : "-png");
                if (!writeSeed(folder / (stem + "-picture.lyr"), pictureStack(), codec, version) ||
                    !writeSeed(folder / (stem + "-mixed.lyr"), mixedStack(codec), codec, version))
                    return 1;
                // Each version adds four seeds: two codecs times two stacks.
                written += 2;
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("%d seeds written to %s\n", written, folder.c_str());
    return 0;
}
