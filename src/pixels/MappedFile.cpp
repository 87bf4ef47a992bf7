/*
 * A temporary file that backs picture memory, read and written with pread/pwrite or through mmap
 * views. The constructor creates it with mkstemp, removes its name at once so the data goes when
 * the descriptor closes, and reserves every block. map and unmap hand out mappings whose lifetime
 * the caller manages. mapWindow keeps at most one mapping owned by the object, replaced on each
 * call and released by releaseWindow or the destructor, and windowAddress returns a pointer into
 * it when a range lies wholly inside.
 */
#include "pixels/MappedFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quill {

namespace {

std::int64_t pageSize()
{
    // Read once. If sysconf reports no size, 4096 is assumed.
    static const std::int64_t size = sysconf(_SC_PAGESIZE) > 0 ? sysconf(_SC_PAGESIZE) : 4096;
    return size;
}

std::runtime_error fileError(const std::string& what)
{
    // errno is read here, so the error must be built straight after the failing call.
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

MappedFile::MappedFile(const std::string& folder, std::int64_t size, bool writable)
    : size_(size), protection_(PROT_READ | (writable ? PROT_WRITE : 0))
{
    if (size <= 0)
        throw std::runtime_error("A temporary picture file needs a positive size");
    const std::filesystem::path dir =
        folder.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(folder);
    std::string pattern = (dir / "IMGXXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkstemp replaces the XXXXXX in place, which is why the name is a writable, terminated char
    // buffer.
    fd_ = mkstemp(name.data());
    if (fd_ < 0)
        throw fileError("Cannot create a temporary picture file in " + dir.string());
    // With the name removed, the open descriptor alone keeps the file, and closing it frees the
    // space.
    unlink(name.data());
    // Reserve the blocks now: a sparse file could fail on a full disk only when a mapped row
    // is written, and that failure is a bus error, not an exception.
    const int error = posix_fallocate(fd_, 0, off_t(size));
    // posix_fallocate returns its error instead of setting errno, hence the copy into errno. The
    // descriptor is closed here because a throwing constructor never runs the destructor.
    if (error != 0) {
        close(fd_);
        errno = error;
        throw fileError("Cannot reserve " + std::to_string(size) + " bytes for a temporary picture file");
    }
}

MappedFile::~MappedFile()
{
    releaseWindow();
    if (fd_ >= 0)
        close(fd_);
}

std::uint8_t* MappedFile::map(std::int64_t offset, std::int64_t length)
{
    // mmap wants a page-aligned file offset: map from the page start and step into it.
    const std::int64_t start = offset - offset % pageSize();
    const std::int64_t span = length + (offset - start);
    void* address = mmap(nullptr, size_t(span), protection_, MAP_SHARED, fd_, off_t(start));
    if (address == MAP_FAILED)
        throw fileError("Cannot map the temporary picture file");
    // MAP_SHARED writes reach the file itself. The caller must pass the same length to unmap.
    return static_cast<std::uint8_t*>(address) + (offset - start);
}

void MappedFile::unmap(std::uint8_t* address, std::int64_t length)
{
    if (!address)
        return;
    const auto raw = reinterpret_cast<std::uintptr_t>(address);
    // Because mmap returns a page-aligned address and the step into it is less than a page,
    // rounding down finds the mapping start again.
    const std::uintptr_t start = raw - raw % std::uintptr_t(pageSize());
    munmap(reinterpret_cast<void*>(start), size_t(length + std::int64_t(raw - start)));
}

std::uint8_t* MappedFile::windowAddress(std::int64_t offset, std::int64_t length) const
{
    // Null means the range is not wholly inside the current window, and the caller has to map it.
    if (window_ && offset >= windowOffset_ && offset + length <= windowOffset_ + windowLength_)
        return window_ + (offset - windowOffset_);
    return nullptr;
}

std::uint8_t* MappedFile::mapWindow(std::int64_t offset, std::int64_t length)
{
    releaseWindow();
    std::uint8_t* address = map(offset, length);
    const std::int64_t start = offset - offset % pageSize();
    // The window is stored from its page-aligned start, so windowAddress and releaseWindow see the
    // whole mapping.
    window_ = address - (offset - start);
    windowOffset_ = start;
    windowLength_ = length + (offset - start);
    return address;
}

void MappedFile::releaseWindow()
{
    if (window_)
        munmap(window_, size_t(windowLength_));
    window_ = nullptr;
    windowOffset_ = 0;
    windowLength_ = 0;
}

void MappedFile::read(std::int64_t offset, void* data, std::int64_t length) const
{
    auto* out = static_cast<std::uint8_t*>(data);
    while (length > 0) {
        // pread may return fewer bytes than asked, so the loop continues from where it stopped. An
        // interrupted call is retried, and end of file (0) is an error rather than an endless
        // loop.
        const ssize_t got = pread(fd_, out, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw fileError("Cannot read the temporary picture file");
        out += got;
        offset += got;
        length -= got;
    }
}

void MappedFile::write(std::int64_t offset, const void* data, std::int64_t length)
{
    const auto* in = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        const ssize_t put = pwrite(fd_, in, size_t(length), off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw fileError("Cannot write the temporary picture file");
        in += put;
        offset += put;
        length -= put;
    }
}

void MappedFile::copyFrom(const MappedFile& source, std::int64_t sourceOffset, std::int64_t offset,
                          std::int64_t length)
{
    // Copies through a buffer of at most 1 MiB, no larger than the length. A length of 0 makes an
    // empty buffer and skips the loop.
    std::vector<std::uint8_t> chunk(size_t(std::min<std::int64_t>(length, 1 << 20)));
    while (length > 0) {
        const std::int64_t n = std::min<std::int64_t>(length, std::int64_t(chunk.size()));
        source.read(sourceOffset, chunk.data(), n);
        write(offset, chunk.data(), n);
        sourceOffset += n;
        offset += n;
        length -= n;
    }
}

} // namespace quill
