// A text layer's record goes through both stack formats: in the layers file as the layer's user
// data, in OpenRaster as readable attributes of our namespace; other user data is left alone.

#include "formats/ora/OpenRaster.h"

#include "formats/lyr/LayersFileReader.h"
#include "formats/lyr/LayersFileSupport_test.h"
#include "formats/ora/ZipArchive.h"
#include "layers/TextLayerRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace quill {
namespace {

using namespace lyrtest;

// Builds an OpenRaster archive from the stack's raw layer pointers, plus a 4x4 black merged image
// at offset 0,0 and a 2x2 black thumbnail, so the layers are the only content under test.
std::vector<std::uint8_t> encode(const LayerStack& stack)
{
    std::vector<const Layer*> layers;
    for (const auto& layer : stack)
        layers.push_back(layer.get());
    Bitmap merged(4, 4, PixelFormat::Rgb24), thumbnail(2, 2, PixelFormat::Rgb24);
    merged.fill(0);
    thumbnail.fill(0);
    return encodeOpenRaster(layers, {merged, 0, 0, thumbnail});
}

std::string stackXmlOf(const std::vector<std::uint8_t>& archiveBytes)
{
    const ZipReader archive(archiveBytes);
    // Reads stack.xml with a 1 MiB cap (1 << 20 bytes); dereferencing the result of find assumes
    // the entry exists.
    const std::vector<std::uint8_t> xml = archive.read(*archive.find("stack.xml"), 1 << 20);
    return {xml.begin(), xml.end()};
}

// Every field gets a value that differs from its neighbours, so a round trip that drops or swaps
// any field fails the equality check.
TextLayerRecord sampleRecord(std::string text)
{
    TextLayerRecord record;
    record.text = std::move(text);
    record.fontName = "DejaVu Serif";
    record.fontSize = 37;
    record.color = 0x123456;
    record.fontStyle = 0b1010;
    record.shadow = false;
    record.antialias = true;
    record.transparentBackground = false;
    return record;
}

// Layer 1 a text layer, layer 2 holding someone else's bytes.
LayerStack stackWith(const TextLayerRecord& record)
{
    LayerStack stack;
    // Layer 0 stays plain, so a reader that marks every layer as text is caught.
    stack.push_back(makeLayer(9, 5, PixelFormat::Rgb24, 1, false));
    stack.push_back(makeLayer(7, 3, PixelFormat::Rgb24, 2, true));
    attachTextLayerRecord(*stack.back(), record);
    stack.push_back(makeLayer(4, 4, PixelFormat::Rgb24, 3, false));
    // Bytes 0xA0, 0xA1 and 0xA2 form no text record and must come back byte for byte.
    stack.back()->allocateUserData(3);
    for (int i = 0; i < 3; ++i)
        stack.back()->userData[i] = std::uint8_t(0xA0 + i);
    return stack;
}

TEST(TextLayerFiles, RecordAndForeignUserDataComeBackFromBothFormats)
{
    const struct {
        const char* what;
        std::string text;
        bool asAttributes;
    } cases[] = {
        {"plain text", "Hello, <\"world\"> & Ünïcode ✓", true},
        {"empty text (the default caption)", "", true},
        // XML cannot hold it: the record goes out in the user data block instead.
        {"a control character", std::string("bell\x07"), false},
    };
    // Each text runs through both formats, so a case where the XML attributes cannot be used still
    // has to round-trip through the user data path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TextLayerRecord record = sampleRecord(c.text);
        const LayerStack stack = stackWith(record);

        // The same stack is written once per format, and both loads must pass the identical checks
        // in the inner loop.
        const LoadedLayers fromLayersFile = readLayers(saveToBytes(stack, pngCodec), "in.lyr");
        const std::vector<std::uint8_t> archive = encode(stack);
        const LoadedOpenRaster fromOpenRaster = readOpenRaster(archive, "in.ora");
        for (const LayerStack* loaded : {&fromLayersFile.layers, &fromOpenRaster.layers}) {
            ASSERT_EQ(loaded->size(), 3u);
            EXPECT_FALSE(textLayerRecordOf(*(*loaded)[0]));
            EXPECT_EQ(textLayerRecordOf(*(*loaded)[1]), record);
            // Layer 2 must match its source, which includes the foreign user data bytes.
            expectSameSettings(*stack[2], *(*loaded)[2]);
        }

        const std::string xml = stackXmlOf(archive);
        // The marker attribute appears exactly when the text fits in XML; its absence in the
        // control character case shows the record only travelled as user data.
        EXPECT_EQ(xml.find("quillmoor:text-layer=\"1\"") != std::string::npos, c.asAttributes);
        if (c.asAttributes) {
            // Traced from the sample record: colour 0x123456 is written as #563412 with its bytes
            // in reverse order, style 0b1010 as "0101" with the lowest bit first, and size 37
            // unchanged.
            EXPECT_NE(xml.find("quillmoor:text-color=\"#563412\""), std::string::npos);
            EXPECT_NE(xml.find("quillmoor:text-style=\"0101\""), std::string::npos);
            EXPECT_NE(xml.find("quillmoor:text-size=\"37\""), std::string::npos);
        }
    }
}

// Attributes that make no sound record leave an ordinary layer and the file opens; the layer's
// own user data block is never replaced by them.
TEST(TextLayerFiles, UnsoundAttributesLeaveAnOrdinaryLayer)
{
    const LayerStack stack = stackWith(sampleRecord("x"));
    // Starts from a sound archive so each case breaks exactly one attribute.
    const std::vector<std::uint8_t> sound = encode(stack);
    const std::string xml = stackXmlOf(sound);
    const struct {
        const char* what;
        std::string from, to;
    } damages[] = {
        {"size out of range", "text-size=\"37\"", "text-size=\"0\""},
        {"colour not #rrggbb", "text-color=\"#563412\"", "text-color=\"563412\""},
        {"style not 0/1", "text-style=\"0101\"", "text-style=\"01x1\""},
        {"flag missing", "quillmoor:text-shadow=\"0\"", ""},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.what);
        std::string damaged = xml;
        const std::size_t at = damaged.find(d.from);
        // Makes sure the target text is present, since otherwise the replace would silently damage
        // nothing.
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, d.from.size(), d.to);

        // Copies every entry unchanged except stack.xml; mimetype is stored uncompressed and the
        // other entries are deflated.
        const ZipReader original(sound);
        ZipWriter archive;
        for (std::int64_t i = 0; i < original.count(); ++i) {
            const std::string name = original.entry(i).name;
            archive.add(name, name == "stack.xml" ? std::vector<std::uint8_t>(damaged.begin(), damaged.end())
                                                  : original.read(i, 1 << 20),
                        name == "mimetype" ? ZipWriter::Compression::Store : ZipWriter::Compression::Deflate);
        }
        const LoadedOpenRaster loaded = readOpenRaster(archive.finish(), "damaged.ora");
        ASSERT_EQ(loaded.layers.size(), 3u);
        // A rejected record yields nothing: no text record, and a user data length of zero.
        EXPECT_FALSE(textLayerRecordOf(*loaded.layers[1]));
        EXPECT_EQ(loaded.layers[1]->userDataLength, 0);
    }
}

} // namespace
} // namespace quill
