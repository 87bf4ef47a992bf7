/*
 * Builds two layer stacks in memory, encodes each with encodeOpenRaster and writes the bytes under
 * FOLDER as small.ora and full.ora. makeLayer gives each layer a byte pattern shifted by its seed.
 * writeSeed hands the stack over as raw pointers that the stack keeps owning. main turns any
 * std::exception, including one thrown during the read-back, into a message and exit code 1.
 */
#include "formats/ora/OpenRaster.h"
#include "pixels/Bitmap.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Writes the seed corpus of the OpenRaster fuzz target: a stack of our own with every setting
// and a picture of each kind, and a small one. Each seed is read back before it is kept.

namespace fs = std::filesystem;
using namespace quill;

namespace {

std::unique_ptr<Layer> makeLayer(int width, int height, PixelFormat format, int seed)
{
    auto bitmap = std::make_unique<Bitmap>(width, height, format);
    // x walks every getRowLen entry of a scan line, not pixels; for seed 3 the byte at x 2, y 1 is
    // 74 + 11 + 3 = 88.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < bitmap->getRowLen(); ++x)
            bitmap->getScanLine(y)[x] = std::uint8_t(x * 37 + y * 11 + seed);
    bitmap->setAlpha(0, 0, 17 + seed);
    return std::make_unique<Layer>(std::move(bitmap));
}

bool writeSeed(const fs::path& folder, const std::string& name, const LayerStack& stack)
{
    std::vector<const Layer*> layers;
    for (const auto& layer : stack)
        layers.push_back(layer.get());
    // The merged image and thumbnail are fixed 2 x 2 and 1 x 1 zero-filled pictures, whatever size
    // the layers have.
    Bitmap merged(2, 2, PixelFormat::Rgb24), thumbnail(1, 1, PixelFormat::Rgb24);
    merged.fill(0);
    thumbnail.fill(0);
    const std::vector<std::uint8_t> bytes = encodeOpenRaster(layers, {merged, -1, 0, thumbnail});
    // The result is dropped and only a throw matters; it comes before the file is opened, so a
    // seed that does not read back is never written.
    readOpenRaster(bytes, name);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 1;
    }
    const fs::path folder(argv[1]);
    fs::create_directories(folder);
    LayerStack small;
    small.push_back(makeLayer(2, 2, PixelFormat::Rgb24, 1));
    LayerStack full;
    full.push_back(makeLayer(3, 2, PixelFormat::Rgb24, 2));
    // The second and third layers carry what the small stack lacks: mask, blend operation,
    // magnify, name and user data on one, a negative origin and hiding on the other.
    full.push_back(makeLayer(5, 3, PixelFormat::Gray1, 3));
    full.back()->mask = true;
    full.back()->operation = BlendOp::Exclusion;
    full.back()->magnify = {true, 2.5, MagnifyStyle::Ellipse, MagnifySource::BackgroundLayer};
    full.back()->name = "mask";
    full.back()->allocateUserData(3);
    full.push_back(makeLayer(4, 4, PixelFormat::Gray8, 4));
    full.back()->originX = -3;
    full.back()->visible = false;
    full.back()->operation = BlendOp::Mul;
    try {
        // && stops at the first failure, so full.ora is not attempted when small.ora fails.
        return writeSeed(folder, "small.ora", small) && writeSeed(folder, "full.ora", full) ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
