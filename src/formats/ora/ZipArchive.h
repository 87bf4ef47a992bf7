#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

struct zip;
struct zip_error;
struct zip_file;
struct zip_source;

namespace quill {

// A ZIP archive held in memory, read with libzip. The archive is untrusted: entry names are only
// looked up, never used as paths, and every entry's declared sizes are checked (against a limit
// and deflate's largest expansion) before anything is inflated. Errors throw FormatError.
class ZipEntryStream;

class ZipReader {
  public:
    struct Entry {
        std::string name;
        std::uint64_t size = 0;           // declared uncompressed size
        std::uint64_t compressedSize = 0; // as stored
        bool stored = false;              // not compressed
    };

    explicit ZipReader(std::span<const std::uint8_t> bytes);
    // The archive in an open file, read as its entries are read rather than held whole; the
    // descriptor must stay open while this object lives.
    ZipReader(int descriptor, std::uint64_t size);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::int64_t count() const { return std::int64_t(names_.size()); }
    Entry entry(std::int64_t index) const;
    // The index of the (first) entry of that exact name.
    std::optional<std::int64_t> find(const std::string& name) const;
    // The entry's whole content; refused when it declares more than maxSize bytes or could not
    // have been compressed that much, and when the data inflates to other than its declared size
    // or fails its checksum.
    std::vector<std::uint8_t> read(std::int64_t index, std::uint64_t maxSize) const;
    // The entry's content as a stream, for a reader that looks at its first bytes before it
    // decides how much it takes. Refused as read refuses it, but for the size limit.
    ZipEntryStream open(std::int64_t index) const;

  private:
    void open(zip_source* source, zip_error& error);

    zip* archive_ = nullptr;
    std::vector<const char*> names_; // held by libzip
    // Entry indices in the order of their names (equal names in archive order), for lookups
    // in an archive of many entries.
    std::vector<std::uint32_t> byName_;
};

// One entry's inflated bytes in order.
class ZipEntryStream {
  public:
    ~ZipEntryStream();
    ZipEntryStream(ZipEntryStream&& other) noexcept;
    ZipEntryStream(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(const ZipEntryStream&) = delete;
    ZipEntryStream& operator=(ZipEntryStream&&) = delete;

    const ZipReader::Entry& entry() const { return entry_; }
    // Up to `count` more bytes appended to `bytes`; fewer only at the end of the entry.
    std::size_t readMore(std::vector<std::uint8_t>& bytes, std::size_t count);
    // Exactly `count` more bytes appended to `bytes`; refused when the entry ends before.
    void readExactly(std::vector<std::uint8_t>& bytes, std::size_t count);
    // The rest of the entry appended to `bytes`; the entry must then have held exactly the
    // declared size.
    void readToEnd(std::vector<std::uint8_t>& bytes);
    // The same into memory the caller holds, for a large entry read without growing a vector.
    std::size_t readMore(std::uint8_t* data, std::size_t count);
    void readExactly(std::uint8_t* data, std::size_t count);
    // Refused unless the entry ends here, after its declared size, and its checksum holds.
    void checkEnd();

  private:
    friend class ZipReader;
    ZipEntryStream(zip_file* file, ZipReader::Entry entry) : file_(file), entry_(std::move(entry)) {}
    [[noreturn]] void throwSizeMismatch(bool more) const;

    zip_file* file_ = nullptr;
    ZipReader::Entry entry_;
    std::uint64_t position_ = 0; // bytes read so far
};

// libzip converts the time of every entry it reads to local time, and without TZ the C library
// looks up /etc/localtime's status at each conversion: two system calls an entry, a third of a
// second for an archive of 100,000 layers. Names that same zone in TZ when TZ is unset, so that
// it is read once. For a program's start, before any other thread runs.
void settleLocalTimeZone();

// Builds a ZIP archive in memory with libzip; entries are written in the order they are added.
class ZipWriter {
  public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    enum class Compression : std::uint8_t { Store, Deflate };
    void add(const std::string& name, std::vector<std::uint8_t> bytes, Compression compression);
    // Closes the archive and hands back its bytes. Throws std::runtime_error on failure.
    std::vector<std::uint8_t> finish();

  private:
    zip_source* target_ = nullptr;
    zip* archive_ = nullptr;
    // libzip reads the entries' bytes only when the archive is closed.
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> contents_;
};

} // namespace quill
