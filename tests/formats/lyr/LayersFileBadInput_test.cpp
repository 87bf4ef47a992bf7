#include "formats/lyr/LayersFileReader.h"

#include "formats/lyr/LayersFileSupport_test.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <functional>
#include <random>

using namespace quill;
using namespace quill::lyrtest;

namespace {

// A small valid file of two layers named "n0" and "n1"; layer 1 has two bytes of user data and is
// a grey mask. Record 0 starts at 25 (59 bytes, image position at 76), record 1 at 84 (61 bytes,
// user data length at 128, image position at 137); the blocks start at 145.
std::vector<std::uint8_t> smallFile(std::int32_t codec, std::int32_t version = layersFileVersion)
{
    LayerStack stack;
    stack.push_back(makeLayer(3, 2, PixelFormat::Rgb24, 1, true));
    stack.back()->name = "n0";
    stack.push_back(makeLayer(2, 2, PixelFormat::Gray8, 2, false));
    stack.back()->name = "n1";
    stack.back()->mask = true;
    stack.back()->allocateUserData(2);
    return saveToBytes(stack, codec, version);
}

constexpr std::size_t record0 = 25;
constexpr std::size_t position0 = 76;
constexpr std::size_t userDataLength1 = 128;
constexpr std::size_t position1 = 137;
constexpr std::size_t blocksStart = 145;

// The stack a user has open while loading a bad file.
LayerStack openStack()
{
    LayerStack stack;
    stack.push_back(makeLayer(4, 4, PixelFormat::Rgb24, 40, true));
    stack.back()->name = "open";
    stack.push_back(makeLayer(2, 3, PixelFormat::Gray8, 41, false));
    return stack;
}

// The load fails with a message that names the file and contains `detail`, and the open stack
// keeps its layers, settings and pictures.
void expectRefused(const std::vector<std::uint8_t>& bytes, const std::string& detail = {})
{
    LayerStack stack = openStack();
    const std::vector<const Layer*> before{stack[0].get(), stack[1].get()};
    try {
        loadLayers(stack, bytes, "bad.lyr");
        ADD_FAILURE() << "loaded without error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.fileName(), "bad.lyr");
        EXPECT_EQ(std::string(error.what()).rfind("Cannot load the layers file \"bad.lyr\": ", 0), 0u);
        EXPECT_NE(error.detail().find(detail), std::string::npos) << error.detail();
    }
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0].get(), before[0]);
    EXPECT_EQ(stack[1].get(), before[1]);
    const LayerStack fresh = openStack();
    for (std::size_t i = 0; i < 2; ++i) {
        expectSameSettings(*fresh[i], *stack[i]);
        expectSameRows(fresh[i]->getBitmap(), stack[i]->getBitmap());
        expectSameAlpha(fresh[i]->getBitmap(), stack[i]->getBitmap());
    }
}

std::vector<std::uint8_t> deflateBytes(const std::vector<std::uint8_t>& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, raw.data(), uLong(raw.size())), Z_OK);
    out.resize(size);
    return out;
}

// A one-layer raw file whose block is replaced by `compressed` (with its int32 length).
std::vector<std::uint8_t> fileWithRawBlock(const std::vector<std::uint8_t>& compressed)
{
    LayerStack stack;
    stack.push_back(makeLayer(1, 1, PixelFormat::Rgb24, 1, false));
    std::vector<std::uint8_t> bytes = saveToBytes(stack, rawCodec);
    bytes.resize(82 + 4);
    putInt32(bytes, 82, std::int32_t(compressed.size()));
    bytes.insert(bytes.end(), compressed.begin(), compressed.end());
    return bytes;
}

// A one-layer PNG file whose block is replaced by `png`.
std::vector<std::uint8_t> fileWithPngBlock(const std::vector<std::uint8_t>& png)
{
    LayerStack stack;
    stack.push_back(makeLayer(1, 1, PixelFormat::Rgb24, 1, false));
    std::vector<std::uint8_t> bytes = saveToBytes(stack, pngCodec);
    bytes.resize(82);
    bytes.insert(bytes.end(), png.begin(), png.end());
    return bytes;
}

// Sets the decode budget for one test and puts the automatic one back.
struct DecodeBudget {
    explicit DecodeBudget(std::int64_t bytes) { setLayersDecodeBudget(bytes); }
    ~DecodeBudget() { setLayersDecodeBudget(-1); }
};

std::vector<std::uint8_t> rawBlockOf(const Bitmap& bitmap)
{
    std::vector<std::uint8_t> raw(std::size_t(calcRAWSize(bitmap)));
    saveRAWToBufferOrStream(bitmap, raw, nullptr);
    return raw;
}

} // namespace

TEST(LayersFileBadInput, SmallFileLayoutIsAsAssumed)
{
    const std::vector<std::uint8_t> bytes = smallFile(rawCodec);
    EXPECT_EQ(uint64At(bytes, position0), blocksStart);
    EXPECT_EQ(int32At(bytes, userDataLength1), 2);
    EXPECT_EQ(uint64At(bytes, position1), blocksStart + 4 + std::size_t(int32At(bytes, blocksStart)));
    EXPECT_EQ(bytes[record0 + 42], 'n');
}

TEST(LayersFileBadInput, EveryTruncationIsRefused)
{
    for (std::int32_t version = 1; version <= layersFileVersion; ++version) {
        for (const std::int32_t codec : {rawCodec, pngCodec}) {
            const std::vector<std::uint8_t> bytes = smallFile(codec, version);
            for (std::size_t size = 0; size < bytes.size(); ++size) {
                SCOPED_TRACE(testing::Message() << "version " << version << " codec " << codec << " cut at " << size);
                expectRefused({bytes.begin(), bytes.begin() + std::ptrdiff_t(size)});
            }
        }
    }
}

TEST(LayersFileBadInput, DamagedFieldsAreRefusedWithTheirReason)
{
    const std::vector<std::uint8_t> good = smallFile(rawCodec);
    const std::string size = std::to_string(good.size());
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string detail;
    };
    const std::vector<Case> cases = {
        {"negative count", [](auto& b) { putInt32(b, 21, -1); }, "its layer count -1 is negative"},
        {"huge count", [](auto& b) { putInt32(b, 21, 0x7FFFFFFF); },
         "its layer count 2147483647 needs at least"},
        {"newer version", [](auto& b) { putInt32(b, 13, 7); },
         "its version 7 is newer than this program reads (6)"},
        {"unknown codec", [](auto& b) { putInt32(b, 17, 3); }, "its picture codec 3 is not supported"},
        {"flag", [](auto& b) { b[record0] = 2; },
         "layer 0: the yes/no field visible holds 2 (0 or 1 expected)"},
        {"transparency", [](auto& b) { putInt32(b, record0 + 2, 300); },
         "layer 0: the field transparency holds 300 (0 to 255 expected)"},
        {"negative width", [](auto& b) { putInt32(b, record0 + 28, -4); },
         "layer 0: the field width holds -4"},
        {"negative name length", [](auto& b) { putInt32(b, record0 + 38, -1); },
         "layer 0: the name length -1 is negative"},
        {"huge name length", [](auto& b) { putInt32(b, record0 + 38, 0x7FFFFFF0); },
         "layer 0: the name length 2147483632 runs past the end of the data"},
        {"negative user data", [](auto& b) { putInt32(b, userDataLength1, -7); },
         "layer 1: the user data length -7 is negative"},
        {"huge user data", [](auto& b) { putInt32(b, userDataLength1, 1 << 30); },
         "layer 1: the user data length 1073741824 runs past"},
        {"offset past the end", [](auto& b) { putUint64(b, position1, 5000); },
         "layer 1: picture block offset 5000 is past the end of the file (" + size + " bytes)"},
        {"offset beyond 63 bits", [](auto& b) { putUint64(b, position1, ~std::uint64_t(0)); },
         "layer 1: picture block offset 18446744073709551615 is past the end of the file"},
        {"offset into the records", [](auto& b) { putUint64(b, position0, 30); },
         "layer 0: picture block offset 30 lies inside the header and property records (they end at byte "
         "145)"},
        {"shared block", [](auto& b) { putUint64(b, position1, blocksStart); },
         "picture block offset 145 lies inside the picture block of layer"},
        {"negative raw length", [](auto& b) { putInt32(b, blocksStart, -5); },
         "layer 0: the raw block at offset 145 has a negative length (-5)"},
        {"huge raw length", [](auto& b) { putInt32(b, blocksStart, 0x7FFFFFFF); },
         "layer 0: the raw block of 2147483647 bytes at offset 145 runs past the end of the file"},
        {"raw length cuts the stream", [](auto& b) { putInt32(b, blocksStart, int32At(b, blocksStart) - 6); },
         "layer 0: the zlib stream"},
        {"zlib checksum", [](auto& b) { b[std::size_t(uint64At(b, position1)) - 2] ^= 0xFF; },
         "layer 0: the zlib stream is damaged (incorrect data check)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        expectRefused(bytes, c.detail);
    }
}

TEST(LayersFileBadInput, DamagedRawBlocksAreRefused)
{
    auto picture = makeBitmap(3, 2, PixelFormat::Rgb24, 3, true);
    std::vector<std::uint8_t> wrongTag = rawBlockOf(*picture);
    wrongTag[0] = 'X';
    expectRefused(fileWithRawBlock(deflateBytes(wrongTag)),
                  "layer 0: the raw picture block does not begin with \"QUILLMOORRAW\"");

    std::vector<std::uint8_t> trailing = deflateBytes(rawBlockOf(*picture));
    trailing.push_back(0);
    expectRefused(fileWithRawBlock(trailing), "1 bytes follow the end of the zlib stream");

    std::vector<std::uint8_t> longer = rawBlockOf(*picture);
    longer.push_back(0);
    expectRefused(fileWithRawBlock(deflateBytes(longer)), "the zlib stream holds more than the");

    // A 20000 x 20000 grey picture (400 MB) claimed by a stream of a few dozen bytes.
    Bitmap small(1, 1, PixelFormat::Gray8);
    std::vector<std::uint8_t> claim = rawBlockOf(small);
    putInt32(claim, 20, 20000);
    putInt32(claim, 24, 20000);
    expectRefused(fileWithRawBlock(deflateBytes(claim)), "the raw block claims 20000 x 20000 Gray8 pixels");
}

// A raw block may claim no more rows than its compressed data can inflate to (1032 bytes for each
// byte, and a little): 6,000,000 bytes of rows claimed by some 4,000 bytes of data are refused
// before anything is allocated, whatever the stream would turn out to hold.
TEST(LayersFileBadInput, RawBlockClaimingMoreThanItsDataCanHoldIsABomb)
{
    Bitmap small(1, 1, PixelFormat::Gray8);
    std::vector<std::uint8_t> claim = rawBlockOf(small);
    putInt32(claim, 20, 3000);
    putInt32(claim, 24, 2000);
    claim.resize(75); // the header alone, then data that does not compress
    std::mt19937 random(7);
    for (int i = 0; i < 4000; ++i)
        claim.push_back(std::uint8_t(random()));
    const std::vector<std::uint8_t> compressed = deflateBytes(claim);
    ASSERT_LT(compressed.size(), 4100u);
    expectRefused(
        fileWithRawBlock(compressed),
        "layer 0: the raw block claims 3000 x 2000 Gray8 pixels (6000000 bytes) but can hold at most ");
}

// A 174 KB file holding one 37837 x 37837 1-bit palette PNG with transparency: small as a PNG,
// 5.7 GB once decoded to 24-bit colour with an alpha plane. Refused before decoding.
TEST(LayersFileBadInput, PictureThatDecodesBeyondTheLimitIsRefused)
{
    const std::vector<std::uint8_t> bytes = fileWithPngBlock(handMadePng(37837, 37837, 1, 3, true, 174'000));
    EXPECT_LT(bytes.size(), 175'000u);
    expectRefused(bytes,
                  "layer 0: the PNG block at offset 82: the PNG picture of 37837 x 37837 pixels decodes to "
                  "5726705624 bytes (24-bit colour and an alpha plane), more than the limit of 4294967296");
}

// All pictures of a file together must fit the decode budget, counted before the first one is
// decoded: layer 0 (3 x 2, 24-bit, alpha plane) takes 12 * 2 + 4 * 2 = 32 bytes, the grey mask
// (2 x 2) 4 * 2 = 8. A raw block shows its alpha plane only after its rows, so there the plane
// is admitted when it comes.
TEST(LayersFileBadInput, PicturesBeyondTheDecodeBudgetAreRefused)
{
    struct Case {
        std::int32_t codec;
        std::int64_t budget;
        const char* refusal; // null: loads
    };
    const Case cases[] = {
        {pngCodec, 39,
         "the pictures need 40 bytes once decoded, more than the 39 bytes of memory available for them"},
        {pngCodec, 40, nullptr},
        {rawCodec, 31,
         "the pictures need 32 bytes once decoded, more than the 31 bytes of memory available for them"},
        {rawCodec, 39,
         "layer 0: with its alpha plane the pictures need 40 bytes once decoded, more than the 39 bytes"},
        {rawCodec, 40, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "codec " << c.codec << " budget " << c.budget);
        const DecodeBudget budget(c.budget);
        const std::vector<std::uint8_t> bytes = smallFile(c.codec);
        if (c.refusal) {
            expectRefused(bytes, c.refusal);
        } else {
            LayerStack stack;
            EXPECT_EQ(loadLayers(stack, bytes, "fits.lyr"), LayersFileStatus::Loaded);
        }
    }
    EXPECT_EQ(getLayersDecodeBudget(), -1);
}

// 64 MiB of zeros behind a 1 x 1 picture deflate to about 64 KiB; the reader stops at the first
// byte too many instead of inflating them all.
TEST(LayersFileBadInput, ZlibBombIsRefused)
{
    Bitmap small(1, 1, PixelFormat::Rgb24);
    const std::vector<std::uint8_t> raw = rawBlockOf(small);
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 9), Z_OK);
    std::vector<std::uint8_t> compressed(1 << 20);
    stream.next_out = compressed.data();
    stream.avail_out = uInt(compressed.size());
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = uInt(raw.size());
    ASSERT_EQ(deflate(&stream, Z_NO_FLUSH), Z_OK);
    const std::vector<std::uint8_t> zeros(1 << 20, 0);
    for (int i = 0; i < 64; ++i) {
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = uInt(zeros.size());
        ASSERT_EQ(deflate(&stream, i == 63 ? Z_FINISH : Z_NO_FLUSH), i == 63 ? Z_STREAM_END : Z_OK);
    }
    compressed.resize(stream.total_out);
    deflateEnd(&stream);
    EXPECT_LT(compressed.size(), 100'000u);
    expectRefused(fileWithRawBlock(compressed), "the zlib stream holds more than the 80 bytes its block describes");
}

TEST(LayersFileBadInput, DamagedPngBlocksAreRefused)
{
    const std::vector<std::uint8_t> good = smallFile(pngCodec);
    // The first block is a 3 x 2 PNG; its IHDR size sits 16 bytes into it.
    std::vector<std::uint8_t> taller = good;
    taller[blocksStart + 23] = 9; // height 2 -> 9, IHDR checksum left wrong
    expectRefused(taller, "layer 0: the PNG datastream is damaged");

    std::vector<std::uint8_t> notPng = good;
    notPng[blocksStart + 1] = 'Q';
    expectRefused(notPng, "layer 0: the PNG block at offset 145: the picture block is not a PNG datastream");

    std::vector<std::uint8_t> overlong = good;
    putInt32(overlong, blocksStart + 8, 0x00FFFFFF); // IHDR length, big-endian: 0xFFFFFF00
    expectRefused(overlong, "layer 0: the PNG block at offset 145: the PNG chunk");
}

// Every byte set to 0x00, 0xFF and 0x80 in turn: the reader either loads or refuses cleanly.
TEST(LayersFileBadInput, ByteFlipsNeverCrash)
{
    for (const std::int32_t codec : {rawCodec, pngCodec}) {
        const std::vector<std::uint8_t> good = smallFile(codec);
        int refused = 0;
        for (std::size_t at = 0; at < good.size(); ++at) {
            for (const std::uint8_t value : {0x00, 0xFF, 0x80}) {
                std::vector<std::uint8_t> bytes = good;
                if (bytes[at] == value)
                    continue;
                bytes[at] = value;
                try {
                    readLayers(bytes, "flip.lyr");
                } catch (const FileError&) {
                    ++refused;
                }
            }
        }
        EXPECT_GT(refused, int(good.size()));
    }
}
