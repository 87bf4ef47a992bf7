// OpenRaster: our own files come back exactly, files made the way other programs make them read
// as expected, and damaged archives end in one clear error.

#include "formats/ora/OpenRaster.h"

#include "formats/PngBlock.h"
#include "formats/lyr/LayersFileReader.h"
#include "formats/lyr/LayersFileSupport_test.h"
#include "formats/ora/OpenRasterFormat.h"
#include "formats/ora/ZipArchive.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

namespace quill {
namespace {

using namespace lyrtest;

std::vector<const Layer*> pointers(const LayerStack& stack)
{
    std::vector<const Layer*> layers;
    for (const auto& layer : stack)
        layers.push_back(layer.get());
    return layers;
}

std::vector<std::uint8_t> encode(const LayerStack& stack)
{
    Bitmap merged(4, 4, PixelFormat::Rgb24), thumbnail(2, 2, PixelFormat::Rgb24);
    merged.fill(0);
    thumbnail.fill(0);
    return encodeOpenRaster(pointers(stack), {merged, 0, 0, thumbnail});
}

std::vector<std::uint8_t> png(const Bitmap& picture)
{
    MemorySink sink;
    writePngBlock(sink, picture);
    return sink.takeBytes();
}

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return {text.begin(), text.end()};
}

// A stack with a setting away from its default in every field, pictures of each kind the PNG
// blocks keep, and an operation OpenRaster has no name for.
LayerStack unusualStack()
{
    LayerStack stack;
    stack.push_back(makeLayer(9, 5, PixelFormat::Rgb24, 1, true));
    stack.push_back(makeLayer(7, 3, PixelFormat::Gray8, 2, false));
    Layer& odd = *stack.back();
    odd.operation = BlendOp::Exclusion;
    odd.transparency = 77;
    odd.originX = -5;
    odd.originY = 7;
    odd.width = 10;
    odd.height = 12;
    odd.visibleBox = false;
    odd.cropped = true;
    odd.locked = true;
    odd.selectable = false;
    odd.magnify = {true, 2.5, MagnifyStyle::Ellipse, MagnifySource::BackgroundLayer};
    odd.resampleFilter = Resampling::Lanczos3;
    odd.useResampleFilter = true;
    odd.drawOuter = true;
    odd.name = "Ünïcode <&> \"name\"";
    odd.allocateUserData(5);
    for (int i = 0; i < 5; ++i)
        odd.userData[i] = std::uint8_t(200 + i);
    stack.push_back(makeLayer(6, 6, PixelFormat::Gray1, 3, false));
    stack.back()->mask = true;
    stack.back()->visible = false;
    stack.back()->operation = BlendOp::Mul;
    return stack;
}

void expectSameStack(const LayerStack& expected, const LayerStack& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("layer " + std::to_string(i));
        expectSameSettings(*expected[i], *actual[i]);
        const Bitmap& picture = expected[i]->getBitmap();
        expectSameRows(picture, actual[i]->getBitmap(), (picture.getWidth() * picture.getBitCount() + 7) / 8);
        expectSameAlpha(picture, actual[i]->getBitmap());
    }
}

TEST(OpenRaster, LayersFileThroughOpenRasterAndBackIsUnchanged)
{
    const std::vector<std::uint8_t> original = saveToBytes(unusualStack(), pngCodec);
    const LoadedLayers fromLayersFile = readLayers(original, "in.lyr");
    const LoadedOpenRaster fromOpenRaster = readOpenRaster(encode(fromLayersFile.layers), "stack.ora");
    EXPECT_TRUE(fromOpenRaster.unknownCompositeOps.empty());
    expectSameStack(fromLayersFile.layers, fromOpenRaster.layers);
    EXPECT_EQ(saveToBytes(fromOpenRaster.layers, pngCodec), saveToBytes(fromLayersFile.layers, pngCodec));
}

TEST(OpenRaster, MimetypeComesFirstAndStored)
{
    const std::vector<std::uint8_t> bytes = encode(unusualStack());
    EXPECT_TRUE(looksLikeOpenRaster(bytes));
    EXPECT_EQ(bytes[8] | bytes[9] << 8, 0) << "compression method of the first entry";
    EXPECT_EQ(std::string(bytes.begin() + 30, bytes.begin() + 38), "mimetype");
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 54), "image/openraster");
    const ZipReader archive(bytes);
    EXPECT_EQ(archive.entry(0).name, "mimetype");
    for (const char* name : {"stack.xml", "mergedimage.png", "Thumbnails/thumbnail.png", "data/layer2.png"})
        EXPECT_TRUE(archive.find(name)) << name;
}

// What other programs write: no version, offsets left out, nested stacks, hidden layers,
// opacity and the standard composite ops, one op we do not have.
TEST(OpenRaster, ForeignFileReadsAsExpected)
{
    Bitmap red(3, 2, PixelFormat::Rgb24);
    red.fill(0x0000FF);
    const std::string xml = R"(<?xml version="1.0"?>
<image w="40" h="30">
  <stack>
    <layer name="top" src="data/a.png" composite-op="svg:multiply" opacity="0.5" x="4" y="5"/>
    <stack x="10" y="20" opacity="0.5" visibility="hidden">
      <layer name="inner" src="data/b.png" x="1" y="2" composite-op="svg:dst-in"/>
    </stack>
    <layer name="middle" src="data/b.png" composite-op="svg:color-dodge"/>
    <layer name="bottom" src="data/a.png"/>
  </stack>
</image>)";
    ZipWriter archive;
    archive.add("mimetype", bytesOf("image/openraster"), ZipWriter::Compression::Store);
    archive.add("stack.xml", bytesOf(xml), ZipWriter::Compression::Deflate);
    archive.add("data/a.png", png(red), ZipWriter::Compression::Deflate);
    archive.add("data/b.png", png(red), ZipWriter::Compression::Store);
    const LoadedOpenRaster loaded = readOpenRaster(archive.finish(), "foreign.ora");
    EXPECT_EQ(loaded.canvasWidth, 40);
    EXPECT_EQ(loaded.canvasHeight, 30);
    ASSERT_EQ(loaded.layers.size(), 4u);
    const struct {
        const char* name;
        int x, y, transparency;
        bool visible;
        BlendOp operation;
    } expected[] = {
        {"bottom", 0, 0, 255, true, BlendOp::Normal},
        {"middle", 0, 0, 255, true, BlendOp::ColorEdge},
        {"inner", 11, 22, 128, false, BlendOp::Normal},
        {"top", 4, 5, 128, true, BlendOp::Mul},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const Layer& layer = *loaded.layers[i];
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(layer.name, expected[i].name);
        EXPECT_EQ(layer.originX, expected[i].x);
        EXPECT_EQ(layer.originY, expected[i].y);
        EXPECT_EQ(layer.transparency, expected[i].transparency);
        EXPECT_EQ(layer.visible, expected[i].visible);
        EXPECT_EQ(layer.operation, expected[i].operation);
        EXPECT_EQ(layer.getBitmap().getWidth(), 3);
    }
    EXPECT_EQ(loaded.unknownCompositeOps, std::vector<std::string>{"svg:dst-in"});
}

// Other programs multiply alpha by opacity, we take the smaller of the two. A layer with alpha
// is shown to them folded (alpha limited, opacity 1) and comes back to us as it was; a layer
// whose alpha never exceeds its transparency needs no picture of its own.
TEST(OpenRaster, OpacityWithAlphaComposesAlikeAndComesBack)
{
    LayerStack stack;
    stack.push_back(makeLayer(6, 4, PixelFormat::Rgb24, 1, false));
    for (const int alphaSeed : {5, 0}) {
        stack.push_back(makeLayer(8, 3, PixelFormat::Rgb24, 2, true));
        Bitmap& alpha = stack.back()->getBitmap().getAlphaChannel();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 8; ++x)
                alpha.getScanLine(y)[x] = std::uint8_t(alphaSeed ? x * 36 : 20 + x);
        stack.back()->transparency = 100;
    }
    const std::vector<std::uint8_t> bytes = encode(stack);
    const ZipReader archive(bytes);
    const std::vector<std::uint8_t> xml = archive.read(*archive.find("stack.xml"), 1u << 20);
    const std::string text(xml.begin(), xml.end());
    EXPECT_EQ(text.find("opacity=\"0.39"), std::string::npos) << "a layer with alpha shows opacity 1";
    EXPECT_TRUE(archive.find("data/layer1-exact.png"));
    EXPECT_FALSE(archive.find("data/layer2-exact.png")) << "alpha 20..27 never exceeds 100";
    Bitmap shown;
    readPngBlock(archive.read(*archive.find("data/layer1.png"), 1u << 20), shown, PngPixels::Converted);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(shown.getAlpha(x, 1), std::min(x * 36, 100)) << x;

    const LoadedOpenRaster loaded = readOpenRaster(bytes, "ours.ora");
    expectSameStack(stack, loaded.layers);
}

// A foreign layer with alpha has its opacity folded into the alpha (so that it composes as it did
// where it was made); one without alpha keeps the opacity as transparency.
TEST(OpenRaster, ForeignOpacityFoldsIntoAlpha)
{
    Bitmap withAlpha(4, 1, PixelFormat::Rgb24), opaque(4, 1, PixelFormat::Rgb24);
    withAlpha.fill(0x00FF00);
    opaque.fill(0x00FF00);
    for (int x = 0; x < 4; ++x)
        withAlpha.setAlpha(x, 0, x * 85);
    const std::string xml = R"(<image w="4" h="1"><stack>
    <layer name="ramp" src="data/a.png" opacity="0.5"/>
    <layer name="plain" src="data/b.png" opacity="0.5"/>
  </stack></image>)";
    ZipWriter archive;
    archive.add("mimetype", bytesOf("image/openraster"), ZipWriter::Compression::Store);
    archive.add("stack.xml", bytesOf(xml), ZipWriter::Compression::Deflate);
    archive.add("data/a.png", png(withAlpha), ZipWriter::Compression::Store);
    archive.add("data/b.png", png(opaque), ZipWriter::Compression::Store);
    LoadedOpenRaster loaded = readOpenRaster(archive.finish(), "foreign.ora");
    Layer& ramp = *loaded.layers[1];
    EXPECT_EQ(ramp.transparency, 255);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(ramp.getBitmap().getAlpha(x, 0), int(std::nearbyint(x * 85 * 0.5))) << x;
    EXPECT_EQ(loaded.layers[0]->transparency, 128);
}

// What the reader would refuse is refused before anything is written, naming the layer and the
// way out; a layer right at the limit is written and read back.
TEST(OpenRaster, WritesNothingItCannotReadBack)
{
    constexpr auto limit = std::int32_t(openRasterMaxOffset);
    const struct {
        const char* what;
        std::int32_t x;
        bool mask;
        std::string name;
        const char* message; // empty: written and read back
    } cases[] = {
        {"at the limit", -limit, false, "edge", ""},
        {"far layer", limit + 1, false, "far", "layer 1 (\"far\") lies at"},
        {"far mask", -limit - 1, true, "far mask", "layer 1 (\"far mask\") lies at"},
        {"control character", 0, false, "bell\x07", "holds the control character U+0007"},
        {"invalid UTF-8", 0, false, "bad\xff", "is not valid UTF-8"},
        {"tab and line feed", 0, false, "two\tparts\nhere", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayerStack stack;
        stack.push_back(makeLayer(4, 4, PixelFormat::Rgb24, 1, false));
        stack.push_back(makeLayer(4, 4, c.mask ? PixelFormat::Gray8 : PixelFormat::Rgb24, 2, false));
        stack.back()->originX = c.x;
        stack.back()->mask = c.mask;
        stack.back()->name = c.name;
        if (*c.message == 0) {
            const LoadedOpenRaster loaded = readOpenRaster(encode(stack), "edge.ora");
            EXPECT_EQ(loaded.layers[1]->originX, c.x);
            EXPECT_EQ(loaded.layers[1]->name, c.name);
            continue;
        }
        try {
            encode(stack);
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find(".lyr"), std::string::npos) << error.what();
        }
    }
}

// What the scan before the XML reader looks for may appear where it means nothing: a DOCTYPE
// without entities, '<', '=', quotes and "<!ENTITY" in comments, processing instructions and
// values, and 256 attributes on one element.
TEST(OpenRaster, HarmlessLookalikesOfHostileTextRead)
{
    Bitmap small(3, 2, PixelFormat::Rgb24);
    small.fill(0);
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?><!DOCTYPE image [<!-- ] <!ENTITY --><!ATTLIST layer kind CDATA '"'>]>
<!-- a = b <!ENTITY --><?note x=1 y=2?><image w="3" h="2"><stack><layer src="data/a.png" name="a=b>&lt;!ENTITY")";
    for (int i = 3; i < 256; ++i)
        xml += " x:a" + std::to_string(i) + "='=='";
    xml += R"( xmlns:x="urn:x"/></stack></image>)";
    ZipWriter archive;
    archive.add("mimetype", bytesOf("image/openraster"), ZipWriter::Compression::Store);
    archive.add("stack.xml", bytesOf(xml), ZipWriter::Compression::Deflate);
    archive.add("data/a.png", png(small), ZipWriter::Compression::Store);
    const LoadedOpenRaster loaded = readOpenRaster(archive.finish(), "lookalike.ora");
    ASSERT_EQ(loaded.layers.size(), 1u);
    EXPECT_EQ(loaded.layers[0]->name, "a=b><!ENTITY");
}

// The stored bytes of the first entry named `name`, found by its local header.
std::size_t localHeaderOf(const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    for (std::size_t at = 0; at + 30 + name.size() <= bytes.size(); ++at)
        if (bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == 3 && bytes[at + 3] == 4 &&
            std::string(bytes.begin() + std::ptrdiff_t(at + 30), bytes.begin() + std::ptrdiff_t(at + 30 + name.size())) == name)
            return at;
    return std::string::npos;
}

std::vector<std::uint8_t> archiveWith(const std::string& xml, bool withPicture, const Bitmap& picture)
{
    ZipWriter archive;
    archive.add("mimetype", bytesOf("image/openraster"), ZipWriter::Compression::Store);
    if (!xml.empty())
        archive.add("stack.xml", bytesOf(xml), ZipWriter::Compression::Deflate);
    if (withPicture)
        archive.add("data/a.png", png(picture), ZipWriter::Compression::Store);
    return archive.finish();
}

// An archive of stack.xml and one picture entry holding exactly `pictureBytes`.
std::vector<std::uint8_t> archiveHolding(const std::string& xml, const std::vector<std::uint8_t>& pictureBytes,
                                         ZipWriter::Compression compression = ZipWriter::Compression::Store)
{
    ZipWriter archive;
    archive.add("mimetype", bytesOf("image/openraster"), ZipWriter::Compression::Store);
    archive.add("stack.xml", bytesOf(xml), ZipWriter::Compression::Deflate);
    archive.add("data/a.png", pictureBytes, compression);
    return archive.finish();
}

// Changes the uncompressed size the entry declares, in its local and its central header alike.
void setDeclaredSize(std::vector<std::uint8_t>& archive, const std::string& name, std::uint32_t size)
{
    const auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i)
            archive[at + std::size_t(i)] = std::uint8_t(size >> (8 * i));
    };
    const std::size_t local = localHeaderOf(archive, name);
    ASSERT_NE(local, std::string::npos);
    put(local + 22);
    for (std::size_t at = 0; at + 46 + name.size() < archive.size(); ++at)
        if (archive[at] == 'P' && archive[at + 1] == 'K' && archive[at + 2] == 1 && archive[at + 3] == 2 &&
            std::string(archive.begin() + std::ptrdiff_t(at + 46),
                        archive.begin() + std::ptrdiff_t(at + 46 + name.size())) == name)
            put(at + 24);
}

std::uint32_t declaredSize(const std::vector<std::uint8_t>& archive, const std::string& name)
{
    const std::size_t at = localHeaderOf(archive, name) + 22;
    return archive[at] | archive[at + 1] << 8 | archive[at + 2] << 16 | std::uint32_t(archive[at + 3]) << 24;
}

std::string layersNaming(const char* source, int count)
{
    std::string xml = "<image w=\"3\" h=\"2\"><stack>";
    for (int i = 0; i < count; ++i)
        xml += std::string("<layer src=\"") + source + "\"/>";
    return xml + "</stack></image>";
}

// Sets the decode budget for one scope.
class DecodeBudget {
  public:
    explicit DecodeBudget(std::int64_t bytes) : previous_(getLayersDecodeBudget()) { setLayersDecodeBudget(bytes); }
    ~DecodeBudget() { setLayersDecodeBudget(previous_); }
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

  private:
    std::int64_t previous_;
};

// Every guard of the reader has a row whose archive only that guard stops, and whose expected
// reason no other row's message holds: switching one guard off fails its row.
TEST(OpenRaster, DamagedArchivesGiveOneClearError)
{
    Bitmap small(3, 2, PixelFormat::Rgb24);
    small.fill(0);
    const std::string oneLayer = R"(<image w="3" h="2"><stack><layer src="data/a.png"/></stack></image>)";
    const std::vector<std::uint8_t> good = archiveWith(oneLayer, true, small);
    ASSERT_NO_THROW(readOpenRaster(good, "good.ora"));
    const std::vector<std::uint8_t> smallPng = png(small);

    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));

    // stack.xml claiming fewer or more bytes than it holds, in both of its headers; and one
    // claiming more than its compressed bytes can inflate to.
    std::vector<std::uint8_t> understated = good, overstated = good, beyondRatio = good;
    setDeclaredSize(understated, "stack.xml", declaredSize(good, "stack.xml") - 10);
    setDeclaredSize(overstated, "stack.xml", declaredSize(good, "stack.xml") + 10);
    setDeclaredSize(beyondRatio, "stack.xml", 60'000'000);

    // A PNG header claiming 100000 x 100000 pixels over a few bytes of data.
    std::vector<std::uint8_t> hugePng = smallPng;
    hugePng[16] = 0, hugePng[17] = 1, hugePng[18] = 0x86, hugePng[19] = 0xA0;
    hugePng[20] = 0, hugePng[21] = 1, hugePng[22] = 0x86, hugePng[23] = 0xA0;
    ZipWriter hugeArchive;
    hugeArchive.add("stack.xml", bytesOf(oneLayer), ZipWriter::Compression::Deflate);
    hugeArchive.add("data/a.png", hugePng, ZipWriter::Compression::Store);

    // The layer picture followed by more than any picture of its size takes (20 MB of zeros,
    // 20 kB deflated), by a little more, or cut short; zeros where the picture should be.
    std::vector<std::uint8_t> trailingMegabytes = smallPng, trailingBytes = smallPng;
    trailingMegabytes.resize(smallPng.size() + (20u << 20));
    trailingBytes.resize(smallPng.size() + 100);
    const std::vector<std::uint8_t> cutShort(smallPng.begin(), smallPng.end() - 6);

    // Sixteen layers naming one picture, within a budget of fifteen.
    std::string sixteenLayers = layersNaming("data/a.png", 16);
    // The header of a 1000 x 1000 picture over data that does not inflate, named by two layers:
    // within the budget one at a time, not together. Refused before the first is decoded, the
    // archive says so rather than that the data is damaged.
    std::vector<std::uint8_t> brokenLarge(smallPng.begin(), smallPng.begin() + 33);
    for (const std::size_t side : {16, 20}) // width, height: 1000 = 0x3E8
        brokenLarge[side + 2] = 0x03, brokenLarge[side + 3] = 0xE8;
    const std::vector<std::uint8_t> undecodable{0, 0, 0, 4, 'I', 'D', 'A', 'T', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    brokenLarge.insert(brokenLarge.end(), undecodable.begin(), undecodable.end());
    brokenLarge.insert(brokenLarge.end(), smallPng.end() - 12, smallPng.end());

    std::string deepStacks = "<image>";
    for (int i = 0; i < 200; ++i)
        deepStacks += "<stack>";
    deepStacks += "<layer src=\"data/a.png\"/>";
    for (int i = 0; i < 200; ++i)
        deepStacks += "</stack>";
    deepStacks += "</image>";

    // Text Qt's XML reader would take seconds or minutes over: one entity referred to 100000
    // times, one element with 100000 attributes, and 30000 attributes declared with defaults.
    std::string entities = R"(<!DOCTYPE image [<!ENTITY e "xxxxxxxx">]><image><stack><layer src="data/a.png" name=")";
    for (int i = 0; i < 100000; ++i)
        entities += "&e;";
    entities += R"("/></stack></image>)";
    std::string attributes = R"(<image><stack><layer src="data/a.png")";
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + std::to_string(i) + "=\"1\"";
    attributes += "/></stack></image>";
    std::string defaults = "<!DOCTYPE image [";
    for (int i = 0; i < 30000; ++i)
        defaults += "<!ATTLIST layer a" + std::to_string(i) + " CDATA \"1\">";
    defaults += "]>" + oneLayer;
    std::string utf16 = "\xFF\xFE";
    for (const char c : oneLayer)
        utf16 += std::string{c, '\0'};

    ZipWriter longMimetype;
    longMimetype.add("mimetype", std::vector<std::uint8_t>(300, 'x'), ZipWriter::Compression::Store);
    ZipWriter otherMimetype;
    otherMimetype.add("mimetype", bytesOf("image/png"), ZipWriter::Compression::Store);
    ZipWriter manyEntries;
    for (int i = 0; i <= 100'000; ++i)
        manyEntries.add(std::to_string(i), {}, ZipWriter::Compression::Store);

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
        std::int64_t budget = -1;
    } cases[] = {
        {"empty", {}, "the file is empty"},
        {"truncated", truncated, "not a ZIP archive"},
        {"understated entry", understated, "\"stack.xml\" holds more bytes than the"},
        {"overstated entry", overstated, "\"stack.xml\" holds fewer bytes than the"},
        {"beyond deflate's ratio", beyondRatio, "more than deflate can yield"},
        {"declared size over the limit", longMimetype.finish(), "declares 300 bytes, more than the 256 allowed"},
        {"other mimetype", otherMimetype.finish(), "its mimetype is \"image/png\""},
        {"too many entries", manyEntries.finish(), "entries, more than 100000"},
        {"huge picture", hugeArchive.finish(), "would be 100000 x 100000 pixels"},
        {"path outside", archiveWith(R"(<image><stack><layer src="../../etc/passwd"/></stack></image>)", true, small),
         "\"../../etc/passwd\" is missing"},
        {"no stack.xml", archiveWith("", true, small), "no stack.xml"},
        {"picture missing", archiveWith(oneLayer, false, small), "\"data/a.png\" is missing"},
        {"zeros for a picture", archiveHolding(oneLayer, std::vector<std::uint8_t>(4096), ZipWriter::Compression::Deflate),
         "\"data/a.png\" is not a PNG picture"},
        {"trailing megabytes", archiveHolding(oneLayer, trailingMegabytes, ZipWriter::Compression::Deflate),
         "more than a PNG picture of 3 x 2 pixels takes"},
        {"bytes after IEND", archiveHolding(oneLayer, trailingBytes), "holds 100 bytes after the end of its PNG"},
        {"picture cut short", archiveHolding(oneLayer, cutShort), "ends before its PNG datastream does"},
        {"over the budget", archiveHolding(sixteenLayers, smallPng), "together, more than the 180 bytes", 15 * 12},
        {"headers over the budget before decoding", archiveHolding(layersNaming("data/a.png", 2), brokenLarge),
         "together, more than the 4 MiB", 9 << 19},
        {"not XML", archiveWith("<image><stack><layer", true, small), "not well-formed"},
        {"no layers", archiveWith("<image><stack/></image>", true, small), "no layer"},
        {"too many layers", archiveHolding(layersNaming("data/a.png", 100'001), smallPng),
         "holds more than 100000 layers"},
        {"far offset", archiveWith(R"(<image><stack><layer src="data/a.png" x="1200001"/></stack></image>)", true, small),
         "pixels from the canvas"},
        {"non-finite number", archiveWith(R"(<image><stack><layer src="data/a.png" opacity="inf"/></stack></image>)",
                                          true, small),
         "holds \"inf\", which is not a number"},
        {"deep nesting", archiveWith(deepStacks, true, small), "nested more than 64 deep"},
        {"entities", archiveWith(entities, true, small), "declares XML entities"},
        {"many attributes", archiveWith(attributes, true, small), "has more than 256 attributes"},
        {"declared defaults", archiveWith(defaults, true, small), "declares more than 256 attribute default values"},
        {"UTF-16", archiveWith(utf16, true, small), "not UTF-8 text"},
    };
    std::vector<std::string> messages;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodeBudget budget(c.budget);
        try {
            readOpenRaster(c.bytes, "bad.ora");
            ADD_FAILURE() << "read";
            messages.emplace_back();
        } catch (const FileError& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind("Cannot load the OpenRaster file \"bad.ora\": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            messages.push_back(message);
        }
    }
    for (std::size_t i = 0; i < messages.size(); ++i)
        for (std::size_t j = 0; j < messages.size(); ++j)
            if (i != j) {
                EXPECT_EQ(messages[j].find(cases[i].reason), std::string::npos)
                    << cases[i].name << "'s reason is also in " << cases[j].name << "'s message: " << messages[j];
            }
}

// Layers naming one entry each get the picture, as separate buffers; many layers find their own
// entries among many.
TEST(OpenRaster, SharedAndManyEntriesRead)
{
    const auto picture = makeBitmap(5, 4, PixelFormat::Rgb24, 7, true);
    const LoadedOpenRaster shared = readOpenRaster(archiveHolding(layersNaming("data/a.png", 3), png(*picture)), "shared.ora");
    ASSERT_EQ(shared.layers.size(), 3u);
    for (const auto& layer : shared.layers) {
        expectSameRows(*picture, layer->getBitmap(), 15);
        expectSameAlpha(*picture, layer->getBitmap());
    }
    EXPECT_NE(&shared.layers[0]->getBitmap(), &shared.layers[1]->getBitmap());

    ZipWriter archive;
    std::string xml = "<image><stack>";
    constexpr int count = 2000;
    for (int i = 0; i < count; ++i) {
        Bitmap own(1, 1, PixelFormat::Rgb24);
        own.fill(double((i & 0xFF) * 0x010101));
        archive.add("data/" + std::to_string(i) + ".png", png(own), ZipWriter::Compression::Store);
        xml += "<layer src=\"data/" + std::to_string(i) + ".png\"/>";
    }
    archive.add("stack.xml", bytesOf(xml + "</stack></image>"), ZipWriter::Compression::Deflate);
    const LoadedOpenRaster many = readOpenRaster(archive.finish(), "many.ora");
    ASSERT_EQ(many.layers.size(), std::size_t(count));
    for (int i : {0, 1, 999, count - 1}) // topmost first in the XML, bottom first in the stack
        EXPECT_EQ(many.layers[std::size_t(count - 1 - i)]->getBitmap().getScanLine(0)[0], std::uint8_t(i & 0xFF)) << i;
}

// A file reads as its bytes do, read where its entries lie (through blocks of cache smaller than
// this archive) rather than held whole; damaged files are refused alike.
TEST(OpenRaster, FilesReadAsTheirBytes)
{
    ZipWriter archive;
    archive.add("mimetype", bytesOf("image/openraster"), ZipWriter::Compression::Store);
    std::string xml = "<image><stack>";
    constexpr int count = 1000;
    for (int i = 0; i < count; ++i) {
        const std::string name = "data/" + std::to_string(i) + ".png";
        archive.add(name, png(*makeBitmap(17, 13, PixelFormat::Rgb24, i, i % 2 == 0)),
                    i % 3 ? ZipWriter::Compression::Store : ZipWriter::Compression::Deflate);
        xml += "<layer src=\"" + name + "\"/>";
    }
    archive.add("stack.xml", bytesOf(xml + "</stack></image>"), ZipWriter::Compression::Deflate);
    const std::vector<std::uint8_t> good = archive.finish();
    ASSERT_GT(good.size(), std::size_t(3) << 16) << "archive spanning several blocks";
    std::vector<std::uint8_t> damaged = good;
    damaged[good.size() / 2] ^= 0xFF;

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& [name, bytes] : {std::pair{"good.ora", good}, std::pair{"damaged.ora", damaged},
                                      std::pair{"cut.ora", std::vector(good.begin(), good.end() - 100)},
                                      std::pair{"empty.ora", std::vector<std::uint8_t>()}}) {
        SCOPED_TRACE(name);
        const std::string path = folder.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::optional<LoadedOpenRaster> fromBytes, fromFile;
        std::string bytesError, fileError;
        try {
            fromBytes = readOpenRaster(bytes, path);
        } catch (const FileError& error) {
            bytesError = error.what();
        }
        try {
            fromFile = readOpenRasterFile(path);
        } catch (const FileError& error) {
            fileError = error.what();
        }
        EXPECT_EQ(fileError, bytesError);
        EXPECT_EQ(fromBytes.has_value(), bytes == good);
        ASSERT_EQ(fromFile.has_value(), fromBytes.has_value());
        if (fromBytes)
            expectSameStack(fromBytes->layers, fromFile->layers);
    }
}

} // namespace
} // namespace quill
