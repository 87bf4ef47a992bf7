#pragma once

#include <cstdint>
#include <string>

namespace quill {

// A temporary file named "IMG..." whose contents are reached through small memory mappings, so a
// large picture never needs its whole size in process memory. The file is unlinked as soon as it
// is created: it disappears with the object or the process, whatever happens.
class MappedFile {
  public:
    // Creates the file in `folder` (the system's temporary folder when empty) with `size` bytes.
    // Throws std::runtime_error when the file cannot be made.
    MappedFile(const std::string& folder, std::int64_t size, bool writable);
    ~MappedFile();

    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::int64_t size() const { return size_; }

    // Maps [offset, offset + length) as the one sliding window, releasing the previous window.
    // Returns the address of `offset`.
    std::uint8_t* mapWindow(std::int64_t offset, std::int64_t length);
    // Whether [offset, offset + length) lies inside the current window; its address if so.
    std::uint8_t* windowAddress(std::int64_t offset, std::int64_t length) const;
    void releaseWindow();

    // A separate mapping of [offset, offset + length), released by unmap(address, length).
    std::uint8_t* map(std::int64_t offset, std::int64_t length);
    static void unmap(std::uint8_t* address, std::int64_t length);

    void read(std::int64_t offset, void* data, std::int64_t length) const;
    void write(std::int64_t offset, const void* data, std::int64_t length);
    // Copies `length` bytes from `source` at sourceOffset to this file at offset.
    void copyFrom(const MappedFile& source, std::int64_t sourceOffset, std::int64_t offset,
                  std::int64_t length);

  private:
    int fd_ = -1;
    std::int64_t size_ = 0;
    int protection_ = 0;
    std::uint8_t* window_ = nullptr;
    std::int64_t windowOffset_ = 0; // file offset of window_ (page aligned)
    std::int64_t windowLength_ = 0;
};

} // namespace quill
