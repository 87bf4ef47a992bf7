// Opening and saving an 8-layer 3840 × 2160 stack as a layers file (PNG blocks, as the program
// saves them, and raw blocks) and as OpenRaster, on disk, with 1 and 2 threads. Beside each, in the
// same iteration, the same blocks go through the compressors alone: zlib (the library the
// streaming paths use; level 6, its default, for saving) and libdeflate (the whole-block one; the
// writers' default level). vs_zlib and vs_libdeflate are the ratios of the two total times (below
// 1: the whole open or save takes less than the compressor alone), vs_memcpy the ratio to a memcpy
// of the decoded pictures' bytes. BM_DeflateLevel sets the levels side by side on the same
// blocks: size and time relative to zlib at level 6.
//
// The stack is made like a composed picture: bottom-up normal, multiply, screen with alpha,
// overlay, normal with alpha, multiply, screen with alpha, normal with alpha; the pictures are
// gradients with noise, so that they compress only a little and the inflate does real work.
// With QUILLMOOR_BENCH_STACK_DIR set, the layers file and each layer as PPM (PAM with alpha) are
// also left in that folder, for timing the render tool against other programs.

#include "BenchSupport.h"
#include "formats/DeflateBlock.h"
#include "formats/lyr/LayersFile.h"
#include "formats/ora/OpenRaster.h"
#include "layers/Layer.h"
#include "layers/LayerStack.h"
#include "pixels/Bitmap.h"
#include "pixels/ParallelBands.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quill;

constexpr int frameWidth = 3840;
constexpr int frameHeight = 2160;

struct LayerPlan {
    BlendOp operation;
    bool alpha;
};

constexpr std::array<LayerPlan, 8> stackPlan = {{
    {BlendOp::Normal, false},
    {BlendOp::Mul, false},
    {BlendOp::Screen, true},
    {BlendOp::Overlay, false},
    {BlendOp::Normal, true},
    {BlendOp::Mul, false},
    {BlendOp::Screen, true},
    {BlendOp::Normal, true},
}};

// A diagonal gradient per channel with six bits of noise on every byte.
void fillTexture(Bitmap& bitmap, unsigned seed)
{
    unsigned state = seed * 2654435761u + 1;
    for (int y = 0; y < bitmap.getHeight(); ++y) {
        std::uint8_t* row = bitmap.getScanLine(y);
        for (int x = 0; x < bitmap.getWidth(); ++x)
            for (int c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                const unsigned base = (x * (c + 1) + y * (3 - c)) / 16 + seed * 40;
                row[3 * x + c] = std::uint8_t(base + (state >> 26));
            }
    }
}

LayerStack makeStack()
{
    Bitmap::setDefaultMinFileSize(std::int64_t(1) << 40); // keep the pictures in memory
    LayerStack stack;
    for (std::size_t i = 0; i < stackPlan.size(); ++i) {
        auto bitmap = std::make_unique<Bitmap>(frameWidth, frameHeight, PixelFormat::Rgb24);
        fillTexture(*bitmap, unsigned(i + 1));
        if (stackPlan[i].alpha)
            bench::giveDiscAlpha(*bitmap);
        auto layer = std::make_unique<Layer>(std::move(bitmap));
        layer->operation = stackPlan[i].operation;
        layer->name = "layer " + std::to_string(i);
        stack.push_back(std::move(layer));
    }
    return stack;
}

std::size_t decodedBytes(const LayerStack& stack)
{
    std::size_t bytes = 0;
    for (const auto& layer : stack) {
        const Bitmap& bitmap = layer->getBitmap();
        bytes += std::size_t(bitmap.getRowLen()) * std::size_t(bitmap.getHeight());
        if (const Bitmap* alpha = bitmap.getAlphaChannelIfAny())
            bytes += std::size_t(alpha->getRowLen()) * std::size_t(alpha->getHeight());
    }
    return bytes;
}

// A PPM for an opaque layer, a PAM (RGB_ALPHA) for one with an alpha plane.
void writeNetpbm(const Bitmap& bitmap, const std::string& path)
{
    const Bitmap* alpha = bitmap.getAlphaChannelIfAny();
    std::ofstream out(path, std::ios::binary);
    const int w = bitmap.getWidth(), h = bitmap.getHeight();
    if (alpha)
        out << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    else
        out << "P6\n" << w << " " << h << "\n255\n";
    const int channels = alpha ? 4 : 3;
    std::vector<char> row(std::size_t(w) * channels);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* bgr = bitmap.getScanLine(y);
        const std::uint8_t* a = alpha ? alpha->getScanLine(y) : nullptr;
        for (int x = 0; x < w; ++x) {
            char* p = &row[std::size_t(x) * channels];
            p[0] = char(bgr[3 * x + 2]);
            p[1] = char(bgr[3 * x + 1]);
            p[2] = char(bgr[3 * x]);
            if (a)
                p[3] = char(a[x]);
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
    if (!out)
        throw std::runtime_error("Cannot write " + path);
}

// The compressed bytes of every block as zlib streams, and what each inflates to.
struct Block {
    std::vector<std::uint8_t> compressed;
    std::size_t inflatedSize = 0;
};

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint32_t littleEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// A PNG block's IDAT data joined into one zlib stream; it inflates to the filtered rows.
Block pngBlockAt(const std::vector<std::uint8_t>& file, std::size_t at)
{
    Block block;
    at += 8;
    for (;;) {
        const std::uint32_t length = bigEndian32(&file[at]);
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        if (type == "IHDR") {
            const std::uint32_t width = bigEndian32(&file[at + 8]);
            const std::uint32_t height = bigEndian32(&file[at + 12]);
            const int channels = file[at + 17] == 6 ? 4 : 3; // RGBA or RGB, 8 bits
            block.inflatedSize = (std::size_t(width) * channels + 1) * height;
        }
        if (type == "IDAT")
            block.compressed.insert(block.compressed.end(), file.begin() + std::ptrdiff_t(at + 8),
                                    file.begin() + std::ptrdiff_t(at + 8 + length));
        if (type == "IEND")
            return block;
        at += 12 + length;
    }
}

Block rawBlockAt(const std::vector<std::uint8_t>& file, std::size_t at, const Bitmap& bitmap)
{
    const std::uint32_t length = littleEndian32(&file[at]);
    Block block;
    block.compressed.assign(file.begin() + std::ptrdiff_t(at + 4), file.begin() + std::ptrdiff_t(at + 4 + length));
    std::size_t size = 76 + std::size_t(bitmap.getRowLen()) * std::size_t(bitmap.getHeight());
    if (const Bitmap* alpha = bitmap.getAlphaChannelIfAny())
        size += std::size_t(alpha->getRowLen()) * std::size_t(alpha->getHeight()) + 1;
    block.inflatedSize = size;
    return block;
}

std::vector<std::uint8_t> readWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The writer puts the blocks one after another, the first right after the records (57 bytes
// each plus the name, no user data).
std::vector<Block> blocksOf(const std::string& path, const LayerStack& stack, std::int32_t codec)
{
    const std::vector<std::uint8_t> file = readWhole(path);
    std::size_t at = 25;
    for (const auto& layer : stack)
        at += 57 + layer->name.size();
    std::vector<Block> blocks;
    for (const auto& layer : stack) {
        if (codec == pngCodec) {
            blocks.push_back(pngBlockAt(file, at));
            at += 8;
            while (std::memcmp(&file[at + 4], "IEND", 4) != 0)
                at += 12 + bigEndian32(&file[at]);
            at += 12;
        } else {
            blocks.push_back(rawBlockAt(file, at, layer->getBitmap()));
            at += 4 + blocks.back().compressed.size();
        }
    }
    return blocks;
}

void inflateBlock(const Block& block, std::uint8_t* out)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    stream.next_in = const_cast<Bytef*>(block.compressed.data());
    stream.avail_in = uInt(block.compressed.size());
    stream.next_out = out;
    stream.avail_out = uInt(block.inflatedSize);
    const int code = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (code != Z_STREAM_END || stream.total_out != block.inflatedSize)
        throw std::runtime_error("the benchmark's block did not inflate whole");
}

// zlib at level 6, as the streaming compressor writes; returns the compressed size.
std::size_t deflateWithZlib(const std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& out)
{
    uLongf size = compressBound(uLong(data.size()));
    out.resize(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), 6) != Z_OK)
        throw std::runtime_error("the benchmark's block did not deflate");
    return size;
}

void inflateWithLibdeflate(const Block& block, std::uint8_t* out)
{
    const InflateOutcome outcome = inflateZlib(block.compressed, {out, block.inflatedSize});
    if (outcome.status != InflateStatus::Complete || outcome.produced != block.inflatedSize)
        throw std::runtime_error("the benchmark's block did not inflate whole");
}

enum class Container : std::uint8_t { PngBlocks, RawBlocks, OpenRaster };

struct StackFile {
    QTemporaryDir folder;
    std::string path;
    std::vector<Block> blocks;
    std::vector<std::vector<std::uint8_t>> inflated; // each block's content, for the deflaters
    std::size_t decoded = 0;
    std::size_t fileBytes = 0;
};

const LayerStack& benchStack()
{
    static const LayerStack stack = makeStack();
    return stack;
}

std::vector<const Layer*> layerPointers(const LayerStack& stack)
{
    std::vector<const Layer*> layers;
    for (const auto& layer : stack)
        layers.push_back(layer.get());
    return layers;
}

void saveStack(Container container, const std::string& path)
{
    const LayerStack& stack = benchStack();
    if (container != Container::OpenRaster) {
        writeLayersFile(path, stack, container == Container::PngBlocks ? pngCodec : rawCodec);
        return;
    }
    static const Bitmap merged(16, 16, PixelFormat::Rgb24), thumbnail(16, 16, PixelFormat::Rgb24);
    const std::vector<const Layer*> layers = layerPointers(stack);
    writeOpenRasterFile(path, layers, {merged, 0, 0, thumbnail});
}

// An OpenRaster archive stores its PNGs as they are: each layer's is found by its signature and
// walked like a layers file's block, in stack order.
std::vector<Block> openRasterBlocks(const std::string& path, std::size_t count)
{
    const std::vector<std::uint8_t> file = readWhole(path);
    static constexpr std::uint8_t signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<Block> blocks;
    for (auto at = file.begin(); blocks.size() < count;) {
        at = std::search(at, file.end(), std::begin(signature), std::end(signature));
        if (at == file.end())
            throw std::runtime_error("the benchmark's archive holds fewer PNGs than layers");
        blocks.push_back(pngBlockAt(file, std::size_t(at - file.begin())));
        at += 8;
    }
    return blocks;
}

const StackFile& stackFile(Container container)
{
    static std::array<std::unique_ptr<StackFile>, 3> files;
    auto& file = files[std::size_t(container)];
    if (file)
        return *file;
    const LayerStack& stack = benchStack();
    file = std::make_unique<StackFile>();
    const char* keep = std::getenv("QUILLMOOR_BENCH_STACK_DIR");
    const std::string folder = keep ? std::string(keep) : file->folder.path().toStdString();
    QDir().mkpath(QString::fromStdString(folder));
    file->path = folder + (container == Container::PngBlocks   ? "/stack.lyr"
                           : container == Container::RawBlocks ? "/stack-raw.lyr"
                                                               : "/stack.ora");
    saveStack(container, file->path);
    if (keep && container == Container::PngBlocks)
        for (std::size_t i = 0; i < stack.size(); ++i) {
            const Bitmap& bitmap = stack[i]->getBitmap();
            const std::string name = "/l" + std::to_string(i) + (bitmap.getHasAlphaChannel() ? ".pam" : ".ppm");
            writeNetpbm(bitmap, folder + name);
        }
    file->blocks = container == Container::OpenRaster ? openRasterBlocks(file->path, stack.size())
                                                      : blocksOf(file->path, stack,
                                                                 container == Container::PngBlocks ? pngCodec : rawCodec);
    file->decoded = decodedBytes(stack);
    for (const Block& block : file->blocks) {
        file->fileBytes += block.compressed.size();
        file->inflated.emplace_back(block.inflatedSize);
        inflateBlock(block, file->inflated.back().data());
    }
    return *file;
}

using Clock = std::chrono::steady_clock;

// Processor time of the whole process (every thread), which a busy machine moves less than the
// wall time.
double processSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double secondsSince(Clock::time_point& from)
{
    const auto now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - from).count();
    from = now;
    return seconds;
}

// Times opening the file, zlib and libdeflate inflating its blocks and a memcpy of the decoded
// bytes per iteration.
void openAgainstInflaters(benchmark::State& state, Container container)
{
    const StackFile& file = stackFile(container);
    const ScopedThreadCount threads(int(state.range(0)));
    std::size_t largest = 0;
    for (const Block& block : file.blocks)
        largest = std::max(largest, block.inflatedSize);
    std::vector<std::uint8_t> inflated(largest);
    std::vector<std::uint8_t> from(file.decoded, 1), to(file.decoded, 2);
    double openSeconds = 0, zlibSeconds = 0, libdeflateSeconds = 0, copySeconds = 0;
    double openCpu = 0, zlibCpu = 0;
    for (auto _ : state) {
        // What was opened is freed outside the timed part, after the iteration.
        LoadedOpenRaster openRaster;
        LoadedLayers layers;
        const double cpuBefore = processSeconds();
        auto t = Clock::now();
        if (container == Container::OpenRaster)
            openRaster = readOpenRasterFile(file.path);
        else
            layers = readLayersFile(file.path);
        benchmark::DoNotOptimize(openRaster.layers.size() + layers.layers.size());
        const double seconds = secondsSince(t);
        const double cpuOpened = processSeconds();
        openSeconds += seconds;
        openCpu += cpuOpened - cpuBefore;
        for (const Block& block : file.blocks)
            inflateBlock(block, inflated.data());
        benchmark::ClobberMemory();
        zlibSeconds += secondsSince(t);
        zlibCpu += processSeconds() - cpuOpened;
        for (const Block& block : file.blocks)
            inflateWithLibdeflate(block, inflated.data());
        benchmark::ClobberMemory();
        libdeflateSeconds += secondsSince(t);
        std::memcpy(to.data(), from.data(), file.decoded);
        benchmark::ClobberMemory();
        copySeconds += secondsSince(t);
        state.SetIterationTime(seconds);
    }
    state.counters["vs_zlib"] = openSeconds / zlibSeconds;
    // With threads, the processor time of all of them: the work done rather than the wait.
    state.counters["cpu_vs_zlib"] = openCpu / zlibCpu;
    state.counters["vs_libdeflate"] = openSeconds / libdeflateSeconds;
    state.counters["vs_memcpy"] = openSeconds / copySeconds;
    state.counters["zlib_ms"] = 1000 * zlibSeconds / double(state.iterations());
    state.counters["libdeflate_ms"] = 1000 * libdeflateSeconds / double(state.iterations());
    state.counters["file_MB"] = double(file.fileBytes) / 1e6;
    state.SetBytesProcessed(state.iterations() * std::int64_t(file.decoded));
}

// Times saving the stack, then zlib at level 6 and libdeflate at the writers' level deflating
// what its blocks hold, on one thread.
void saveAgainstDeflaters(benchmark::State& state, Container container)
{
    const StackFile& file = stackFile(container);
    const ScopedThreadCount threads(int(state.range(0)));
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/saved";
    std::vector<std::uint8_t> out;
    double saveSeconds = 0, zlibSeconds = 0, libdeflateSeconds = 0;
    std::size_t zlibBytes = 0, libdeflateBytes = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        saveStack(container, path);
        const double seconds = secondsSince(t);
        saveSeconds += seconds;
        zlibBytes = 0;
        for (const auto& data : file.inflated)
            zlibBytes += deflateWithZlib(data, out);
        benchmark::ClobberMemory();
        zlibSeconds += secondsSince(t);
        libdeflateBytes = 0;
        for (const auto& data : file.inflated)
            libdeflateBytes += deflateZlib(data).size();
        benchmark::ClobberMemory();
        libdeflateSeconds += secondsSince(t);
        state.SetIterationTime(seconds);
    }
    state.counters["vs_zlib"] = saveSeconds / zlibSeconds;
    state.counters["vs_libdeflate"] = saveSeconds / libdeflateSeconds;
    state.counters["zlib_ms"] = 1000 * zlibSeconds / double(state.iterations());
    state.counters["libdeflate_ms"] = 1000 * libdeflateSeconds / double(state.iterations());
    state.counters["size_vs_zlib"] = double(libdeflateBytes) / double(zlibBytes);
    state.counters["file_MB"] = double(QFileInfo(QString::fromStdString(path)).size()) / 1e6;
    state.SetBytesProcessed(state.iterations() * std::int64_t(file.decoded));
}

void BM_LayersFileOpenPng(benchmark::State& state)
{
    openAgainstInflaters(state, Container::PngBlocks);
}

void BM_LayersFileOpenRaw(benchmark::State& state)
{
    openAgainstInflaters(state, Container::RawBlocks);
}

void BM_OpenRasterOpen(benchmark::State& state)
{
    openAgainstInflaters(state, Container::OpenRaster);
}

void BM_LayersFileSavePng(benchmark::State& state)
{
    saveAgainstDeflaters(state, Container::PngBlocks);
}

void BM_LayersFileSaveRaw(benchmark::State& state)
{
    saveAgainstDeflaters(state, Container::RawBlocks);
}

void BM_OpenRasterSave(benchmark::State& state)
{
    saveAgainstDeflaters(state, Container::OpenRaster);
}

// libdeflate at level range(1) on the blocks of the PNG (range(0) = 0) or raw (1) layers file:
// size and time against zlib at level 6 on the same bytes, one thread.
void BM_DeflateLevel(benchmark::State& state)
{
    const StackFile& file = stackFile(state.range(0) == 0 ? Container::PngBlocks : Container::RawBlocks);
    const int level = int(state.range(1));
    std::vector<std::uint8_t> out;
    double levelSeconds = 0, zlibSeconds = 0;
    std::size_t levelBytes = 0, zlibBytes = 0;
    for (auto _ : state) {
        auto t = Clock::now();
        levelBytes = 0;
        for (const auto& data : file.inflated)
            levelBytes += deflateZlib(data, level).size();
        const double seconds = secondsSince(t);
        levelSeconds += seconds;
        zlibBytes = 0;
        for (const auto& data : file.inflated)
            zlibBytes += deflateWithZlib(data, out);
        zlibSeconds += secondsSince(t);
        state.SetIterationTime(seconds);
    }
    state.counters["size_vs_zlib6"] = double(levelBytes) / double(zlibBytes);
    state.counters["time_vs_zlib6"] = levelSeconds / zlibSeconds;
}

} // namespace

BENCHMARK(BM_LayersFileOpenPng)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LayersFileOpenRaw)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenRasterOpen)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LayersFileSavePng)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LayersFileSaveRaw)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenRasterSave)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeflateLevel)
    ->ArgsProduct({{0, 1}, {1, 2, 3, 4, 5, 6, 7, 9}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
