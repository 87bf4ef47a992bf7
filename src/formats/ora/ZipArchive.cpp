/*
 * Wraps libzip to read and write the ZIP archives behind OpenRaster files. ZipReader opens an
 * archive either from a memory buffer or from a file descriptor through FileSource, a libzip
 * source that serves small reads from one cached 64 KiB block via pread. At opening it rejects
 * oversized entry counts and builds a name-sorted index for binary search. Each entry it opens is
 * handed out as a ZipEntryStream, which counts bytes and checks them against the declared size.
 * ZipWriter builds an archive in a libzip memory buffer, keeping every entry's bytes alive until
 * finish closes the archive and copies the result out.
 */
#include "formats/ora/ZipArchive.h"

#include "formats/ByteSource.h"
#include "pixels/PictureLimits.h"

#include <zip.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace quill {

namespace {

// Beyond this many entries a file is no picture archive but an attack on the reader.
constexpr zip_int64_t maxEntries = 100'000;

// Guards against a null text with a fixed fallback message.
std::string zipErrorText(zip_error_t* error)
{
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown error";
}

std::string archiveError(zip_t* archive)
{
    return zipErrorText(zip_get_error(archive));
}

// A seekable libzip source over an open file, read with pread through one block of cache:
// libzip reads an entry's local header and data in small pieces, and stdio's seeking would make
// a system call of each.
class FileSource {
  public:
    // Until libzip's source exists, the unique_ptr owns the object, so a failed create deletes it.
    // The descriptor is never closed here and stays the caller's.
    static zip_source_t* create(int descriptor, std::uint64_t size, zip_error_t* error)
    {
        auto source = std::make_unique<FileSource>(descriptor, size);
        zip_source_t* created = zip_source_function_create(&FileSource::command, source.get(), error);
        if (created)
            source.release(); // libzip frees it with ZIP_SOURCE_FREE
        return created;
    }

    FileSource(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size)
    {
        zip_error_init(&error_);
    }
    ~FileSource() { zip_error_fini(&error_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

  private:
    // 64 << 10 is 65,536 bytes.
    static constexpr std::size_t blockBytes = 64 << 10;

    static zip_int64_t command(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        auto* self = static_cast<FileSource*>(state);
        switch (command) {
        // Opening resets the logical position to the start; the cached block is kept.
        case ZIP_SOURCE_OPEN:
            self->offset_ = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return self->read(static_cast<std::uint8_t*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            // ZIP_SOURCE_GET_ARGS checks that libzip's buffer is large enough, and records an
            // error in error_ when it is not.
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error_);
            if (!stat)
                return -1;
            zip_stat_init(stat);
            // Only the size is reported, and it is the size the constructor was given, not one
            // read from the file.
            stat->size = self->size_;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            // Copies the stored error into libzip's buffer when libzip asks for it.
            return zip_error_to_data(&self->error_, data, length);
        case ZIP_SOURCE_FREE:
            delete self;
            return 0;
        case ZIP_SOURCE_SEEK: {
            // libzip's helper computes the new offset from the whence and offset in data and
            // rejects results outside 0..size_.
            const zip_int64_t offset = zip_source_seek_compute_offset(self->offset_, self->size_, data, length, &self->error_);
            if (offset < 0)
                return -1;
            self->offset_ = std::uint64_t(offset);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return zip_int64_t(self->offset_);
        case ZIP_SOURCE_SUPPORTS:
            // No write commands are advertised, so libzip treats this source as read-only.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                                  ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    zip_int64_t read(std::uint8_t* out, zip_uint64_t length)
    {
        // The request is clipped to the bytes left before size_: with size 100, offset 90 and 50
        // asked, 10 are read; at or past the end, 0 signals end of data.
        length = std::min<zip_uint64_t>(length, size_ - std::min(offset_, size_));
        zip_uint64_t done = 0;
        while (done < length) {
            const std::uint64_t at = offset_ + done;
            // A miss happens when the position lies outside [blockStart_, blockStart_ +
            // block_.size()).
            if (at < blockStart_ || at >= blockStart_ + block_.size()) {
                // Large reads (the central directory) go straight to the caller.
                if (length - done >= blockBytes) {
                    const ssize_t got = readAt(out + done, std::size_t(length - done), at);
                    if (got <= 0)
                        return fail(done);
                    done += zip_uint64_t(got);
                    continue;
                }
                // Aligned, so that entries read from the end of the archive backwards hit too.
                block_.resize(blockBytes);
                // The block starts at a multiple of 64 KiB, so position 70,000 loads the block
                // from 65,536.
                blockStart_ = at - at % blockBytes;
                const ssize_t got = readAt(block_.data(), blockBytes, blockStart_);
                // A short read near the end of the file keeps the partial block, and an error
                // leaves the block empty.
                block_.resize(got > 0 ? std::size_t(got) : 0);
                // The wanted position lies beyond what the block got, so the file is shorter than
                // size_ or could not be read.
                if (at >= blockStart_ + block_.size())
                    return fail(done);
            }
            const std::size_t from = std::size_t(at - blockStart_);
            const std::size_t count = std::size_t(std::min<zip_uint64_t>(length - done, block_.size() - from));
            std::copy_n(block_.data() + from, count, out + done);
            done += count;
        }
        // The offset advances only by what was actually delivered.
        offset_ += done;
        return zip_int64_t(done);
    }

    // Retries a pread interrupted by a signal; other errors come back as -1. pread leaves the
    // descriptor's file offset alone.
    ssize_t readAt(std::uint8_t* out, std::size_t count, std::uint64_t at) const
    {
        ssize_t got;
        do
            got = pread(descriptor_, out, count, off_t(at));
        while (got < 0 && errno == EINTR);
        return got;
    }

    // The file ended early (it shrank while being read) or could not be read.
    zip_int64_t fail(zip_uint64_t done)
    {
        // A partial read is reported as a short count; an error is reported only when nothing was
        // delivered.
        if (done > 0) {
            offset_ += done;
            return zip_int64_t(done);
        }
        zip_error_set(&error_, ZIP_ER_READ, errno);
        return -1;
    }

    // Not owned: the destructor leaves the descriptor open.
    int descriptor_;
    std::uint64_t size_;
    // libzip's logical read position, from 0 to size_.
    std::uint64_t offset_ = 0;
    // The cached bytes, which begin at file offset blockStart_.
    std::vector<std::uint8_t> block_;
    std::uint64_t blockStart_ = 0;
    zip_error_t error_;
};

} // namespace

// A buffer source with freep 0 neither copies nor frees the bytes, so they must outlive the
// reader.
ZipReader::ZipReader(std::span<const std::uint8_t> bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    open(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error), error);
}

// The descriptor must stay open for the reader's life, since every read goes through it.
ZipReader::ZipReader(int descriptor, std::uint64_t size)
{
    zip_error_t error;
    zip_error_init(&error);
    open(FileSource::create(descriptor, size, &error), error);
}

// Takes the source. If zip_open_from_source fails, the source is freed here, because libzip takes
// it only on success.
void ZipReader::open(zip_source_t* source, zip_error_t& error)
{
    if (!source) {
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        throw FormatError("the archive cannot be opened: " + text);
    }
    // ZIP_CHECKCONS asks libzip for extra consistency checks of the archive's directory as it
    // opens.
    archive_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive_) {
        zip_source_free(source);
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        throw FormatError("it is not a ZIP archive or the archive is damaged (" + text + ")");
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    // The count is checked before any memory is reserved, so an archive claiming 200,000 entries
    // is rejected without reading a single name.
    if (count < 0 || count > maxEntries) {
        zip_discard(archive_);
        throw FormatError("the archive holds " + std::to_string(count) + " entries, more than " +
                          std::to_string(maxEntries));
    }
    // Only the names now: the rest of an entry is looked up when it is read.
    names_.reserve(std::size_t(count));
    byName_.reserve(std::size_t(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive_, zip_uint64_t(i), 0);
        if (!name) {
            zip_discard(archive_);
            throw FormatError("entry " + std::to_string(i) + " of the archive cannot be read");
        }
        names_.push_back(name);
        byName_.push_back(std::uint32_t(i));
    }
    // stable_sort keeps entries with the same name in archive order, so find returns the lowest
    // index among duplicates.
    std::stable_sort(byName_.begin(), byName_.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return std::strcmp(names_[a], names_[b]) < 0; });
}

ZipReader::~ZipReader()
{
    if (archive_)
        zip_discard(archive_);
}

// Requires libzip to report size, compressed size and method; any of them missing makes the entry
// unreadable.
ZipReader::Entry ZipReader::entry(std::int64_t index) const
{
    zip_stat_t stat;
    if (zip_stat_index(archive_, zip_uint64_t(index), 0, &stat) != 0 ||
        (stat.valid & (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD)) !=
            (ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD))
        throw FormatError("entry " + std::to_string(index) + " of the archive cannot be read");
    return {names_[std::size_t(index)], stat.size, stat.comp_size, stat.comp_method == ZIP_CM_STORE};
}

std::optional<std::int64_t> ZipReader::find(const std::string& name) const
{
    // Binary search over byName_ with the same strcmp order as the sort; names_ points at strings
    // held by the open archive.
    const auto found = std::lower_bound(byName_.begin(), byName_.end(), name, [&](std::uint32_t index, const std::string& n) {
        return std::strcmp(names_[index], n.c_str()) < 0;
    });
    // lower_bound gives only the first name not below the one sought, so equality is checked here.
    if (found == byName_.end() || names_[*found] != name)
        return std::nullopt;
    return *found;
}

// The declared size is checked against maxSize before anything is decompressed; readToEnd then
// checks the actual count against the declared one.
std::vector<std::uint8_t> ZipReader::read(std::int64_t index, std::uint64_t maxSize) const
{
    const Entry e = entry(index);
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
    Entry e = entry(index);
    // A deflated entry cannot claim more bytes than maxInflatedSize allows for its compressed
    // size, and a stored entry must declare equal sizes; both checks come before the entry is
    // opened.
    if (!e.stored && std::int64_t(e.size) > maxInflatedSize(std::int64_t(e.compressedSize)))
        throw FormatError("the entry \"" + e.name + "\" declares " + std::to_string(e.size) + " bytes from " +
                          std::to_string(e.compressedSize) + " compressed bytes, more than deflate can yield");
    if (e.stored && e.size != e.compressedSize)
        throw FormatError("the stored entry \"" + e.name + "\" declares two different sizes");
    zip_file_t* file = zip_fopen_index(archive_, zip_uint64_t(index), 0);
    if (!file)
        throw FormatError("the entry \"" + e.name + "\" cannot be opened: " + archiveError(archive_));
    return ZipEntryStream(file, std::move(e));
}

// The moved-from stream is left with a null file, so its destructor does not close the handle.
ZipEntryStream::ZipEntryStream(ZipEntryStream&& other) noexcept
    : file_(other.file_), entry_(std::move(other.entry_)), position_(other.position_)
{
    other.file_ = nullptr;
}

ZipEntryStream::~ZipEntryStream()
{
    if (file_)
        zip_fclose(file_);
}

// Loops until count bytes arrive or libzip reports the end (0). On an error, position_ still
// counts the bytes read before it.
std::size_t ZipEntryStream::readMore(std::uint8_t* data, std::size_t count)
{
    std::size_t total = 0;
    while (total < count) {
        const zip_int64_t got = zip_fread(file_, data + total, count - total);
        if (got < 0) {
            position_ += total;
            throw FormatError("the entry \"" + entry_.name + "\" is damaged: " + zipErrorText(zip_file_get_error(file_)));
        }
        if (got == 0)
            break;
        total += std::size_t(got);
    }
    position_ += total;
    return total;
}

// The vector grows by count, is filled at its tail, and shrinks to what arrived; an exception
// restores its original size.
std::size_t ZipEntryStream::readMore(std::vector<std::uint8_t>& bytes, std::size_t count)
{
    const std::size_t start = bytes.size();
    bytes.resize(start + count);
    std::size_t total = 0;
    try {
        total = readMore(bytes.data() + start, count);
    } catch (...) {
        bytes.resize(start);
        throw;
    }
    bytes.resize(start + total);
    return total;
}

// Fewer bytes than asked means the entry ended before its declared size.
void ZipEntryStream::readExactly(std::uint8_t* data, std::size_t count)
{
    if (readMore(data, count) < count)
        throw FormatError("the entry \"" + entry_.name + "\" holds fewer bytes than the " +
                          std::to_string(entry_.size) + " it declares");
}

void ZipEntryStream::readExactly(std::vector<std::uint8_t>& bytes, std::size_t count)
{
    if (readMore(bytes, count) < count)
        throw FormatError("the entry \"" + entry_.name + "\" holds fewer bytes than the " +
                          std::to_string(entry_.size) + " it declares");
}

void ZipEntryStream::throwSizeMismatch(bool more) const
{
    throw FormatError("the entry \"" + entry_.name + "\" holds " + (more ? "more" : "fewer") + " bytes than the " +
                      std::to_string(entry_.size) + " it declares");
}

// With a declared size of 10, it asks for 11: if 10 arrive, the loop ends and the sizes match; if
// 11 arrive, position 11 exceeds 10, ending the loop and reporting too many. Larger entries are
// read in chunks of 1 MiB.
void ZipEntryStream::readToEnd(std::vector<std::uint8_t>& bytes)
{
    // Grown as the bytes arrive rather than at the declared size, which may be a lie; one byte
    // more than declared shows an entry that holds more than it says.
    constexpr std::size_t chunk = std::size_t(1) << 20;
    while (position_ <= entry_.size) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(chunk, entry_.size + 1 - position_));
        if (readMore(bytes, want) < want)
            break;
    }
    if (position_ != entry_.size)
        throwSizeMismatch(position_ > entry_.size);
}

// Meant for a caller that has consumed the declared bytes itself; the one-byte read must then
// return nothing.
void ZipEntryStream::checkEnd()
{
    // Reading past the end is what makes libzip compare the checksum.
    std::uint8_t extra = 0;
    if (position_ > entry_.size || readMore(&extra, 1) != 0)
        throwSizeMismatch(true);
    if (position_ != entry_.size)
        throwSizeMismatch(false);
}

// Overwrite flag 0 leaves any TZ already set in place; otherwise TZ names the system's local time
// file.
void settleLocalTimeZone()
{
    setenv("TZ", ":/etc/localtime", 0);
}

// The archive is written into an empty libzip memory buffer, opened with ZIP_TRUNCATE.
ZipWriter::ZipWriter()
{
    zip_error_t error;
    zip_error_init(&error);
    target_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (target_)
        archive_ = zip_open_from_source(target_, ZIP_TRUNCATE, &error);
    // The error text is captured before zip_error_fini, whichever step failed.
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

// If finish never ran or failed, discarding the archive drops it without writing anything.
ZipWriter::~ZipWriter()
{
    if (archive_)
        zip_discard(archive_);
    if (target_)
        zip_source_free(target_);
}

// The bytes move into a heap vector kept in contents_, because zip_source_buffer only refers to
// them and libzip reads them at zip_close; the unique_ptr keeps their address fixed while
// contents_ grows.
void ZipWriter::add(const std::string& name, std::vector<std::uint8_t> bytes, Compression compression)
{
    contents_.push_back(std::make_unique<std::vector<std::uint8_t>>(std::move(bytes)));
    const auto& content = *contents_.back();
    zip_source_t* source = zip_source_buffer(archive_, content.data(), content.size(), 0);
    if (!source)
        throw std::runtime_error("the entry \"" + name + "\" cannot be added: " + archiveError(archive_));
    // The name is flagged as UTF-8 in the archive.
    const zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // A failed zip_file_add leaves the source with the caller, so it is freed here.
        zip_source_free(source);
        throw std::runtime_error("the entry \"" + name + "\" cannot be added: " + archiveError(archive_));
    }
    const zip_int32_t method = compression == Compression::Store ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    if (zip_set_file_compression(archive_, zip_uint64_t(index), method, 0) != 0)
        throw std::runtime_error("the entry \"" + name + "\" cannot be compressed: " + archiveError(archive_));
}

// zip_close writes the whole archive into target_, and archive_ is cleared so the destructor does
// not discard it. The buffer is then read back by stat for its size, open, one read and close.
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
