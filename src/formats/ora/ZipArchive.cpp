#include "formats/ora/ZipArchive.h"

#include "formats/ByteSource.h"
#include "pixels/PictureLimits.h"

#include <zip.h>

#include <algorithm>
#include <stdexcept>

namespace quill {

namespace {

// Beyond this many entries a file is no picture archive but an attack on the reader.
constexpr zip_int64_t maxEntries = 100'000;

std::string zipErrorText(zip_error_t* error)
{
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown error";
}

std::string archiveError(zip_t* archive)
{
    return zipErrorText(zip_get_error(archive));
}

} // namespace

ZipReader::ZipReader(std::span<const std::uint8_t> bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        throw FormatError("the archive cannot be opened: " + text);
    }
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_) {
        zip_source_free(source);
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        throw FormatError("it is not a ZIP archive or the archive is damaged (" + text + ")");
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0 || count > maxEntries) {
        zip_discard(archive_);
        throw FormatError("the archive holds " + std::to_string(count) + " entries, more than " +
                          std::to_string(maxEntries));
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive_, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            zip_discard(archive_);
            throw FormatError("entry " + std::to_string(i) + " of the archive cannot be read");
        }
        entries_.push_back({stat.name, stat.size, stat.comp_size, stat.comp_method == ZIP_CM_STORE});
        indexByName_.emplace(stat.name, i);
    }
}

ZipReader::~ZipReader()
{
    if (archive_)
        zip_discard(archive_);
}

std::optional<std::int64_t> ZipReader::find(const std::string& name) const
{
    const auto found = indexByName_.find(name);
    if (found == indexByName_.end())
        return std::nullopt;
    return found->second;
}

std::vector<std::uint8_t> ZipReader::read(std::int64_t index, std::uint64_t maxSize) const
{
    const Entry& e = entry(index);
    if (e.size > maxSize)
        throw FormatError("the entry \"" + e.name + "\" declares " + std::to_string(e.size) +
                          " bytes, more than the " + std::to_string(maxSize) + " allowed");
    ZipEntryStream stream = open(index);
    std::vector<std::uint8_t> bytes;
    stream.readToEnd(bytes);
    return bytes;
}

ZipEntryStream ZipReader::open(std::int64_t index) const
{
    const Entry& e = entry(index);
    if (!e.stored && std::int64_t(e.size) > maxInflatedSize(std::int64_t(e.compressedSize)))
        throw FormatError("the entry \"" + e.name + "\" declares " + std::to_string(e.size) + " bytes from " +
                          std::to_string(e.compressedSize) + " compressed bytes, more than deflate can yield");
    if (e.stored && e.size != e.compressedSize)
        throw FormatError("the stored entry \"" + e.name + "\" declares two different sizes");
    zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (!file)
        throw FormatError("the entry \"" + e.name + "\" cannot be opened: " + archiveError(archive_));
    return ZipEntryStream(file, e);
}

ZipEntryStream::ZipEntryStream(ZipEntryStream&& other) noexcept : file_(other.file_), entry_(other.entry_)
{
    other.file_ = nullptr;
}

ZipEntryStream::~ZipEntryStream()
{
    if (file_)
        zip_fclose(file_);
}

std::size_t ZipEntryStream::readMore(std::vector<std::uint8_t>& bytes, std::size_t count)
{
    const std::size_t start = bytes.size();
    bytes.resize(start + count);
    std::size_t total = 0;
    while (total < count) {
        const zip_int64_t got = zip_fread(file_, bytes.data() + start + total, count - total);
        if (got < 0) {
            bytes.resize(start + total);
            throw FormatError("the entry \"" + entry_.name + "\" is damaged: " + zipErrorText(zip_file_get_error(file_)));
        }
        if (got == 0)
            break;
        total += std::size_t(got);
    }
    bytes.resize(start + total);
    return total;
}

void ZipEntryStream::readExactly(std::vector<std::uint8_t>& bytes, std::size_t count)
{
    if (readMore(bytes, count) < count)
        throw FormatError("the entry \"" + entry_.name + "\" holds fewer bytes than the " +
                          std::to_string(entry_.size) + " it declares");
}

void ZipEntryStream::readToEnd(std::vector<std::uint8_t>& bytes)
{
    // Grown as the bytes arrive rather than at the declared size, which may be a lie; one byte
    // more than declared shows an entry that holds more than it says.
    constexpr std::size_t chunk = std::size_t(1) << 20;
    std::uint64_t total = bytes.size();
    while (total <= entry_.size) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(chunk, entry_.size + 1 - total));
        const std::size_t got = readMore(bytes, want);
        total += got;
        if (got < want)
            break;
    }
    if (total != entry_.size)
        throw FormatError("the entry \"" + entry_.name + "\" holds " + (total > entry_.size ? "more" : "fewer") +
                          " bytes than the " + std::to_string(entry_.size) + " it declares");
}

ZipWriter::ZipWriter()
{
    zip_error_t error;
    zip_error_init(&error);
    target_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target_)
        archive_ = zip_open_from_source(target_, ZIP_TRUNCATE, &error);
    const std::string text = zipErrorText(&error);
    zip_error_fini(&error);
    if (!archive_) {
        if (target_)
            zip_source_free(target_);
        throw std::runtime_error("the archive cannot be started: " + text);
    }
    // The buffer must outlive the archive's close, when the bytes are written into it.
    zip_source_keep(target_);
}

ZipWriter::~ZipWriter()
{
    if (archive_)
        zip_discard(archive_);
    if (target_)
        zip_source_free(target_);
}

void ZipWriter::add(const std::string& name, std::vector<std::uint8_t> bytes, Compression compression)
{
    contents_.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
    const auto& content = *contents_.back();
    zip_source_t* source = zip_source_buffer(archive_, content.data(), content.size(), 0);
    if (!source)
        throw std::runtime_error("the entry \"" + name + "\" cannot be added: " + archiveError(archive_));
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error("the entry \"" + name + "\" cannot be added: " + archiveError(archive_));
    }
    const zip_int32_t method = compression == Compression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(archive_, zip_uint64_t(index), method, 0) != 0)
        throw std::runtime_error("the entry \"" + name + "\" cannot be compressed: " + archiveError(archive_));
}

std::vector<std::uint8_t> ZipWriter::finish()
{
    if (zip_close(archive_) != 0)
        throw std::runtime_error("the archive cannot be written: " + archiveError(archive_));
    archive_ = nullptr;
    zip_stat_t stat;
    if (zip_source_stat(target_, &stat) != 0 || zip_source_open(target_) != 0)
        throw std::runtime_error("the archive cannot be read back from memory");
    std::vector<std::uint8_t> bytes(std::size_t(stat.size));
    const zip_int64_t got = zip_source_read(target_, bytes.data(), bytes.size());
    zip_source_close(target_);
    if (got != zip_int64_t(bytes.size()))
        throw std::runtime_error("the archive cannot be read back from memory");
    return bytes;
}

} // namespace quill
