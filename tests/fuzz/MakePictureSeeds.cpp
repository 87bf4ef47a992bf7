#include "formats/picture/PictureFile.h"
#include "pixels/Bitmap.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

// Writes the seed corpus of the picture fuzz target: one small picture in each format the
// program reads through its own code or checks before the toolkit does (JPEG, BMP, TIFF, PNG,
// and a few others), and a BMP coded in runs, which no writer here makes.

namespace fs = std::filesystem;
using namespace quill;

namespace {

bool writeSeed(const fs::path& folder, const std::string& name, const QByteArray& bytes)
{
    std::ofstream out(folder / name, std::ios::binary);
    out.write(bytes.constData(), std::streamsize(bytes.size()));
    return bool(out);
}

// A 4 x 2 BMP of 8 bits a pixel coded in runs: a run of 4, end of line, 2 runs of 2, end of
// picture.
QByteArray runCodedBmp()
{
    QByteArray bmp;
    const auto u16 = [&](int v) { bmp.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    const auto u32 = [&](int v) { u16(v & 0xFFFF), u16((v >> 16) & 0xFFFF); };
    const QByteArray pixels("\x04\x01\x00\x00\x02\x00\x02\x01\x00\x01", 10);
    bmp.append("BM");
    u32(14 + 40 + 8 + int(pixels.size())), u32(0), u32(14 + 40 + 8);
    u32(40), u32(4), u32(2), u16(1), u16(8), u32(1), u32(int(pixels.size())), u32(2835), u32(2835), u32(2), u32(0);
    bmp.append("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);
    return bmp + pixels;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 1;
    }
    QCoreApplication application(argc, argv);
    const fs::path folder(argv[1]);
    fs::create_directories(folder);
    Bitmap colour(7, 5, PixelFormat::Rgb24);
    for (int y = 0; y < colour.getHeight(); ++y)
        for (int x = 0; x < colour.getRowLen(); ++x)
            colour.getScanLine(y)[x] = std::uint8_t(x * 37 + y * 11);
    Bitmap translucent;
    translucent.assign(colour);
    translucent.setAlpha(1, 1, 90);
    Bitmap oneBit(9, 3, PixelFormat::Gray1);
    oneBit.fill(0);
    bool ok = writeSeed(folder, "run-coded.bmp", runCodedBmp());
    for (const char* type : {"jpg", "bmp", "png", "gif", "ppm", "webp"})
        ok = writeSeed(folder, std::string("colour.") + type, encodePicture(colour, type)) && ok;
    ok = writeSeed(folder, "translucent.tif", encodePicture(translucent, "tif")) && ok;
    ok = writeSeed(folder, "one-bit.tif", encodePicture(oneBit, "tif")) && ok;
    ok = writeSeed(folder, "one-bit.bmp", encodePicture(oneBit, "bmp")) && ok;
    ok = writeSeed(folder, "one-bit.pbm", encodePicture(oneBit, "pbm")) && ok;
    ok = writeSeed(folder, "translucent.png", encodePicture(translucent, "png")) && ok;
    return ok ? 0 : 1;
}
