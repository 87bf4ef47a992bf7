// quillmoor-render run as a program on files written by the library: the JSON of "info", the
// picture of "flatten" against flattenLayers, and bad input ending with status 1, one line on
// stderr and no output file.

#include "document/Flatten.h"
#include "document/StackFile.h"
#include "document/StackFileCases_test.h"
#include "formats/picture/PictureFile.h"
#include "pixels/Bitmap.h"
#include "view/LayerView.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace quill {
namespace {

// status stays -1 when the tool timed out or did not exit normally, so a test never takes that for
// an exit code.
struct ToolRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QStringList& arguments,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // QUILLMOOR_RENDER_TOOL is the path of the tool; a run that has not finished within 120
    // seconds gives the default ToolRun.
    process.start(QStringLiteral(QUILLMOOR_RENDER_TOOL), arguments);
    if (!process.waitForFinished(120000))
        return {};
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {status, process.readAllStandardOutput(), process.readAllStandardError()};
}

// Each byte of an Rgb24 row, 3 per pixel, gets x * 29 + y * 7 + seed modulo 256, so neighbouring
// pixels and the two layers differ.
void fillRows(Bitmap& bitmap, int seed)
{
    for (int y = 0; y < bitmap.getHeight(); ++y)
        for (int x = 0; x < 3 * bitmap.getWidth(); ++x)
            bitmap.getScanLine(y)[x] = std::uint8_t(x * 29 + y * 7 + seed);
}

// Layer 0: 5 x 4; layer 1: 3 x 3 at (3, -1), half transparent, with alpha, a name and user data.
void buildStack(LayerView& view)
{
    Bitmap& bottom = view.stack().at(0).getBitmap();
    bottom.allocate(5, 4, PixelFormat::Rgb24);
    fillRows(bottom, 1);
    Layer& top = view.stack().at(view.layersAdd());
    top.getBitmap().allocate(3, 3, PixelFormat::Rgb24);
    fillRows(top.getBitmap(), 2);
    // This one alpha value gives layer 1 an alpha channel, which info reports as hasAlpha.
    top.getBitmap().setAlpha(1, 1, 60);
    top.originX = 3;
    top.originY = -1;
    top.transparency = 140;
    top.operation = BlendOp::Screen;
    top.name = "Ebene \xC3\xBC";
    top.selectable = false;
    top.drawOuter = true;
    top.magnify.factor = 2.5;
    top.magnify.style = MagnifyStyle::Ellipse;
    // Three bytes of user data, which info reads back as userDataLength 3.
    top.allocateUserData(3);
}

class RenderTool : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Each test starts from stack.lyr in a fresh temporary folder, written with the PNG codec.
        LayerView view;
        buildStack(view);
        saveStackFile(view.stack(), path("stack.lyr"), pngCodec);
    }

    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir_;
};

TEST_F(RenderTool, InfoPrintsHeaderAndRecords)
{
    const ToolRun run = runTool({"info", path("stack.lyr")});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    QJsonParseError parseError;
    const QJsonObject info = QJsonDocument::fromJson(run.out, &parseError).object();
    ASSERT_EQ(parseError.error, QJsonParseError::NoError) << run.out.toStdString();
    // These are the version and codec numbers that stack.lyr carries, as info prints them.
    EXPECT_EQ(info["version"].toInt(), 6);
    EXPECT_EQ(info["codec"].toInt(), 8);
    const QJsonArray layers = info["layers"].toArray();
    ASSERT_EQ(layers.size(), 2);

    const QJsonObject top = layers[1].toObject();
    // The UTF-8 name has to come through the JSON escaping unchanged.
    EXPECT_EQ(top["name"].toString(), QString::fromUtf8("Ebene \xC3\xBC"));
    EXPECT_EQ(top["originX"].toInt(), 3);
    EXPECT_EQ(top["originY"].toInt(), -1);
    EXPECT_EQ(top["transparency"].toInt(), 140);
    EXPECT_EQ(top["operation"].toInt(), int(BlendOp::Screen));
    EXPECT_EQ(top["userDataLength"].toInt(), 3);
    EXPECT_FALSE(top["selectable"].toBool());
    EXPECT_TRUE(top["drawOuter"].toBool());
    EXPECT_TRUE(top["visible"].toBool());
    EXPECT_EQ(top["magnify"]["factor"].toDouble(), 2.5);
    EXPECT_EQ(top["magnify"]["style"].toInt(), int(MagnifyStyle::Ellipse));
    EXPECT_FALSE(top["magnify"]["enabled"].toBool());
    const QJsonObject bitmap = top["bitmap"].toObject();
    EXPECT_EQ(bitmap["width"].toInt(), 3);
    EXPECT_EQ(bitmap["height"].toInt(), 3);
    EXPECT_EQ(bitmap["pixelFormat"].toInt(), int(PixelFormat::Rgb24));
    EXPECT_TRUE(bitmap["hasAlpha"].toBool());
    // Unlike layer 1, layer 0 has no alpha.
    EXPECT_FALSE(layers[0]["bitmap"]["hasAlpha"].toBool());
    EXPECT_EQ(layers[0]["bitmap"]["width"].toInt(), 5);
    // Every record field is there, under its name.
    for (const char* field : {"visibleBox", "cropped", "locked", "width", "height", "resampleFilter",
                              "useResampleFilter", "mask"})
        EXPECT_TRUE(top.contains(QLatin1String(field))) << field;
    EXPECT_TRUE(top["magnify"].toObject().contains("source"));
    // Laid out exactly as the toolkit lays out the same document.
    EXPECT_EQ(run.out, QJsonDocument(info).toJson(QJsonDocument::Indented));
}

// A file of 100,000 tiny layers: info lists every one without building a document of them all.
// Sanitizer builds end the run above 800 MB (a whole document took twice that); other builds
// ignore the limit.
TEST_F(RenderTool, InfoOfManyTinyLayersStaysLean)
{
    constexpr int count = 100'000;
    // One 1 x 1 layer saved raw is the template whose header, record and block are copied.
    LayerView one;
    one.stack().at(0).getBitmap().allocate(1, 1, PixelFormat::Rgb24);
    saveStackFile(one.stack(), path("one.lyr"), rawCodec);
    QFile oneFile(path("one.lyr"));
    ASSERT_TRUE(oneFile.open(QIODevice::ReadOnly));
    const QByteArray single = oneFile.readAll();
    // The header, one 57-byte record whose last 8 bytes are the block's position, the block.
    const QByteArray record = single.mid(25, 49);
    // The block follows the header and the one 57-byte record, at 25 + 57 = 82.
    const QByteArray block = single.mid(82);
    QByteArray file = single.left(25);
    // put writes the value little-endian, lowest byte first, into bytes starting at the given
    // offset.
    const auto put = [&](qsizetype at, std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + i] = char(value >> (8 * i));
    };
    // The layer count in the header takes the four bytes from offset 21.
    put(21, count, 4);
    // The blocks start after the header and all 100,000 records; block i sits i block lengths
    // further on.
    const qint64 blocksStart = 25 + qint64(count) * 57;
    for (int i = 0; i < count; ++i) {
        file += record;
        // Each record gets its own originX, so the last layer can be found as 99999 in the output.
        put(file.size() - 49 + 6, std::uint32_t(i), 4); // originX
        // The record's last 8 bytes are appended as zeros and then set to the block's position.
        file += QByteArray(8, '\0');
        put(file.size() - 8, std::uint64_t(blocksStart + qint64(i) * block.size()), 8);
    }
    for (int i = 0; i < count; ++i)
        file += block;
    QFile many(path("many.lyr"));
    ASSERT_TRUE(many.open(QIODevice::WriteOnly));
    many.write(file);
    many.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString asanOptions = environment.value("ASAN_OPTIONS");
    // The limit is appended to any ASAN_OPTIONS already set, joined by a colon.
    environment.insert("ASAN_OPTIONS",
                       asanOptions + (asanOptions.isEmpty() ? "" : ":") + "hard_rss_limit_mb=800");
    const ToolRun run = runTool({"info", path("many.lyr")}, environment);
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    // There is one bitmap object per layer. The last layer's originX is followed by more of its
    // members. The output ends with the array closed and version 6, so nothing was cut off after
    // the streamed layers.
    EXPECT_EQ(run.out.count("\"bitmap\": {"), count);
    EXPECT_TRUE(run.out.contains("\"originX\": 99999,")) << run.out.right(1000).toStdString();
    EXPECT_TRUE(run.out.endsWith("    ],\n    \"version\": 6\n}\n")) << run.out.right(200).toStdString();
}

// The stack leaves parts of the picture uncovered: PNG keeps them as alpha, BMP holds no alpha
// and gets the picture flattened onto black.
TEST_F(RenderTool, FlattenWritesWhatFlattenLayersMakes)
{
    for (const char* output : {"flat.png", "flat.bmp"}) {
        SCOPED_TRACE(output);
        // Only the PNG output keeps the alpha channel.
        const bool keepsAlpha = QString::fromLatin1(output).endsWith(QLatin1String(".png"));
        const ToolRun run = runTool({"flatten", path("stack.lyr"), path(output)});
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();

        LayerView view;
        view.layersReplaceAll(openStackFile(path("stack.lyr")).layers);
        const auto expected = flattenLayers(view.stack());
        // The stack leaves areas uncovered, so flattenLayers gives alpha; for BMP the expected
        // picture is flattened onto black as well.
        ASSERT_TRUE(expected->getHasAlphaChannel());
        if (!keepsAlpha)
            flattenOntoBlack(*expected);
        Bitmap written;
        loadPicture(path(output), written);
        ASSERT_EQ(written.getPixelFormat(), PixelFormat::Rgb24);
        ASSERT_EQ(written.getWidth(), expected->getWidth());
        ASSERT_EQ(written.getHeight(), expected->getHeight());
        ASSERT_EQ(written.getHasAlphaChannel(), keepsAlpha);
        // Layer 0 spans columns 0 to 4 and rows 0 to 3. Layer 1 at (3, -1) spans columns 3 to 5
        // and rows -1 to 1, so together they make 6 x 5.
        EXPECT_EQ(written.getWidth(), 6); // layer 1 reaches one column beyond and one row above
        EXPECT_EQ(written.getHeight(), 5);
        for (int y = 0; y < expected->getHeight(); ++y) {
            const auto width = std::size_t(expected->getWidth());
            EXPECT_EQ(std::memcmp(written.getScanLine(y), expected->getScanLine(y), 3 * width), 0) << "row " << y;
            if (keepsAlpha) {
                EXPECT_EQ(std::memcmp(written.getAlphaChannelIfAny()->getScanLine(y),
                                      expected->getAlphaChannelIfAny()->getScanLine(y), width),
                          0)
                    << "alpha row " << y;
            }
        }
    }
}

// With --visible-only (anywhere on the line) a hidden layer is left out of the picture; without
// it the hidden layer is merged as every other.
TEST_F(RenderTool, FlattenVisibleOnlyLeavesHiddenLayersOut)
{
    LayerView view;
    buildStack(view);
    // With layer 1 hidden, only layer 0's 5 x 4 area remains; layer 0 covers it fully, and the
    // test expects no alpha in the output.
    view.stack().at(1).visible = false;
    saveStackFile(view.stack(), path("hidden.lyr"), pngCodec);

    ASSERT_EQ(runTool({"flatten", "--visible-only", path("hidden.lyr"), path("visible.png")}).status, 0);
    Bitmap visible;
    loadPicture(path("visible.png"), visible);
    ASSERT_EQ(visible.getWidth(), 5);
    ASSERT_EQ(visible.getHeight(), 4);
    EXPECT_FALSE(visible.getHasAlphaChannel());
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(visible.getScanLine(y), view.stack().at(0).getBitmap().getScanLine(y), 15), 0) << y;

    // Without the flag, the hidden layer widens the picture to 6 again.
    ASSERT_EQ(runTool({"flatten", path("hidden.lyr"), path("all.png")}).status, 0);
    Bitmap all;
    loadPicture(path("all.png"), all);
    EXPECT_EQ(all.getWidth(), 6);
}

// .lyr -> .ora -> .lyr gives the same file; info and flatten read the OpenRaster file too.
TEST_F(RenderTool, ConvertsBetweenLayersFileAndOpenRaster)
{
    // The order matters: the second conversion reads the .ora the first one wrote, and flatten
    // reads it too.
    for (const QStringList& arguments : {QStringList{"convert", path("stack.lyr"), path("stack.ora")},
                                         QStringList{"convert", path("stack.ora"), path("again.lyr")},
                                         QStringList{"flatten", path("stack.ora"), path("flat.bmp")}}) {
        const ToolRun run = runTool(arguments);
        ASSERT_EQ(run.status, 0) << run.err.toStdString();
    }
    QFile original(path("stack.lyr")), again(path("again.lyr"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && again.open(QIODevice::ReadOnly));
    // The round trip has to reproduce stack.lyr byte for byte.
    EXPECT_EQ(original.readAll(), again.readAll());
    const ToolRun info = runTool({"info", path("stack.ora")});
    ASSERT_EQ(info.status, 0) << info.err.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(info.out).object();
    EXPECT_EQ(json["format"].toString(), QStringLiteral("openraster"));
    EXPECT_EQ(json["layers"].toArray().size(), 2);
    EXPECT_EQ(json["layers"][1]["operation"].toInt(), int(BlendOp::Screen));
}

TEST_F(RenderTool, PaintComposesAtTheZoomAndTimesOnRequest)
{
    // With no options, paint composes at 100 % and has to match layersDrawTo with the alpha
    // display on.
    const ToolRun plain = runTool({"paint", path("stack.lyr"), path("plain.bmp")});
    ASSERT_EQ(plain.status, 0) << plain.err.toStdString();
    LayerView view;
    view.layersReplaceAll(openStackFile(path("stack.lyr")).layers);
    view.setEnableAlphaChannel(true);
    Bitmap expected;
    view.layersDrawTo(expected);
    Bitmap written;
    loadPicture(path("plain.bmp"), written);
    ASSERT_EQ(written.getWidth(), expected.getWidth());
    ASSERT_EQ(written.getHeight(), expected.getHeight());
    for (int y = 0; y < expected.getHeight(); ++y)
        EXPECT_EQ(std::memcmp(written.getScanLine(y), expected.getScanLine(y), 3 * std::size_t(expected.getWidth())), 0)
            << "row " << y;

    // Three timed runs follow the warm-up on two threads, and the JSON line reports both counts.
    const ToolRun zoomed = runTool({"paint", path("stack.lyr"), path("zoomed.png"), "--zoom", "200", "--repeat", "3",
                                    "--filter", "triangle", "--background", "102030", "--threads", "2"});
    ASSERT_EQ(zoomed.status, 0) << zoomed.err.toStdString();
    const QJsonObject timing = QJsonDocument::fromJson(zoomed.out).object();
    EXPECT_EQ(timing["runs"].toInt(), 3);
    EXPECT_EQ(timing["threads"].toInt(), 2);
    EXPECT_GE(timing["median_ms"].toDouble(), 0.0);
    Bitmap large;
    loadPicture(path("zoomed.png"), large);
    // At 200 % the client area, and so the output, is twice 5 x 4.
    EXPECT_EQ(large.getWidth(), 10); // layer 0 is 5 x 4
    EXPECT_EQ(large.getHeight(), 8);
}

// Every file of the stack file table through info and convert: the stack's layers, or the table's
// message as the one line on stderr and no output file.
TEST_F(RenderTool, InfoAndConvertOpenTheTableOrSayWhyNot)
{
    // Each table row is written to a file named after it and run through both info and convert.
    for (const testing::StackFileCase& row : testing::stackFileCases()) {
        SCOPED_TRACE(row.name);
        const QString file = path(row.name);
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write(row.bytes);
        written.close();
        // Removing out.lyr first makes the existence check at the end of a failing row about this
        // row's convert alone.
        QFile::remove(path("out.lyr"));
        const ToolRun info = runTool({"info", file});
        const ToolRun convert = runTool({"convert", file, path("out.lyr")});
        // Rows with layer names are expected to open; the names have to appear, in order, both in
        // info's JSON and in the converted file.
        if (!row.layerNames.empty()) {
            ASSERT_EQ(info.status, 0) << info.err.toStdString();
            QStringList names;
            for (const QJsonValue layer : QJsonDocument::fromJson(info.out).object()["layers"].toArray())
                names << layer["name"].toString();
            EXPECT_EQ(names.join(' ').toStdString(), row.layerNames);
            ASSERT_EQ(convert.status, 0) << convert.err.toStdString();
            names.clear();
            for (const auto& layer : openStackFile(path("out.lyr")).layers)
                names << QString::fromStdString(layer->name);
            EXPECT_EQ(names.join(' ').toStdString(), row.layerNames);
            continue;
        }
        // For a failing row, both commands have to end with status 1, with stderr starting with
        // the tool's name and the table's message, and nothing on stdout.
        const std::string said = "quillmoor-render: " + testing::expectedMessage(row, file);
        for (const ToolRun& run : {info, convert}) {
            EXPECT_EQ(run.status, 1);
            // rfind from position 0 returns 0 only when the text starts with said.
            EXPECT_EQ(run.err.toStdString().rfind(said, 0), 0u) << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty());
        }
        EXPECT_FALSE(QFile::exists(path("out.lyr")));
    }
}

TEST_F(RenderTool, BadInputEndsWithOneLineAndNoOutput)
{
    QFile whole(path("stack.lyr"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile damaged(path("damaged.lyr"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The stack file minus its last 30 bytes.
    damaged.write(whole.read(whole.size() - 30));
    damaged.close();
    QFile text(path("text.lyr"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just some text, long enough for a header");
    text.close();
    QFile versionless(path("version0.lyr"));
    ASSERT_TRUE(versionless.open(QIODevice::WriteOnly));
    // The magic followed by 12 zero bytes reads as version 0.
    versionless.write(QByteArray(layersFileMagic).append(12, '\0'));
    versionless.close();
    // Two 1 x 1 layers 40000 pixels apart: a picture of 40001 x 40001 that is refused unmade.
    LayerView farApart;
    farApart.stack().at(0).getBitmap().allocate(1, 1, PixelFormat::Rgb24);
    Layer& far = farApart.stack().at(farApart.layersAdd());
    far.getBitmap().allocate(1, 1, PixelFormat::Rgb24);
    // 1 x 1 layers at 0 and 40000 span 40000 + 1 pixels on each side.
    far.originX = far.originY = 40000;
    saveStackFile(farApart.stack(), path("far.lyr"), rawCodec);

    // Each case pairs arguments with text the error line has to contain. The cases cover damaged,
    // missing and foreign files, a bad version, a picture too large, an unknown extension, command
    // or filter, a wrong argument count, and bad --threads values before or after the command.
    const struct {
        QStringList arguments;
        const char* says;
    } cases[] = {
        {{"flatten", path("damaged.lyr"), path("out.png")}, "damaged.lyr"},
        {{"info", path("damaged.lyr")}, "damaged.lyr"},
        {{"flatten", path("missing.lyr"), path("out.png")}, "missing.lyr"},
        {{"flatten", path("text.lyr"), path("out.png")}, "not a layers file"},
        {{"info", path("text.lyr")}, "not a layers file"},
        {{"flatten", path("version0.lyr"), path("out.png")},
         "its version number is 0, but layers files are numbered from 1"},
        {{"info", path("version0.lyr")}, "its version number is 0"},
        {{"flatten", path("far.lyr"), path("out.png")},
         "The flattened picture would be 40001 x 40001 pixels"},
        {{"flatten", path("stack.lyr"), path("out.xyz")}, "\"xyz\" is not supported"},
        {{"flatten", path("stack.lyr")}, "flatten needs 2 arguments"},
        {{"render", path("stack.lyr")}, "Unknown command \"render\""},
        {{"convert", path("stack.lyr"), path("out.png")}, "must end in .lyr or .ora"},
        {{"convert", path("text.ora"), path("out.lyr")}, "text.ora"},
        {{"paint", path("stack.lyr"), path("out.png"), "--zoom", "0"}, "--zoom takes a number"},
        {{"paint", path("stack.lyr"), path("out.png"), "--filter", "blurry"}, "Unknown filter"},
        {{"--threads", "0", "flatten", path("stack.lyr"), path("out.png")}, "--threads takes a whole number"},
        {{"paint", path("stack.lyr"), path("out.png"), "--threads"}, "--threads takes a whole number"},
    };
    // Each failure has to end with status 1, exactly one newline-terminated line on stderr that
    // contains the expected text, and nothing on stdout.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const ToolRun run = runTool(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith('\n'));
        EXPECT_TRUE(run.err.contains(c.says)) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    // No case may leave an output file behind, not even a partly written one.
    EXPECT_EQ(QDir(dir_.path()).entryList({"out.*"}, QDir::Files), QStringList());

    // Running with no arguments at all prints the usage and fails.
    const ToolRun bare = runTool({});
    EXPECT_EQ(bare.status, 1);
    EXPECT_TRUE(bare.err.startsWith("Usage:")) << bare.err.toStdString();
}

} // namespace
} // namespace quill
