#include "formats/picture/PictureClaim.h"
#include "formats/picture/PictureFile.h"
#include "pixels/Bitmap.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// Opens the input as a picture file the way the program does (the header checks, then our TIFF
// reader or the toolkit's readers, which find the format by content) and throws the result away.
// A clean refusal is FileError; anything else escaping, a crash, a hang or a runaway allocation is
// a fault. Pictures are held to a budget of 256 MiB, so a legitimately large claim is refused
// rather than taken for a runaway allocation.

namespace {

// The input as a file without a name in any folder, opened again by its descriptor's path.
class MemoryFile {
  public:
    MemoryFile() : fd_(memfd_create("picture", 0)) {}
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool hold(const std::uint8_t* data, std::size_t size)
    {
        if (fd_ < 0 || ftruncate(fd_, 0) != 0)
            return false;
        std::size_t written = 0;
        while (written < size) {
            const ssize_t got = pwrite(fd_, data + written, size - written, off_t(written));
            if (got <= 0)
                return false;
            written += std::size_t(got);
        }
        return true;
    }
    QString path() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }

  private:
    int fd_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The toolkit's picture plugins are found through the application object.
    static int argc = 1;
    static char name[] = "picture_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static MemoryFile file;
    quill::setPictureDecodeBudget(std::int64_t(256) << 20);
    if (!file.hold(data, size))
        return 0;
    try {
        quill::Bitmap picture;
        quill::loadPicture(file.path(), picture);
    } catch (const quill::FileError&) {
    }
    try {
        quill::decodePicture(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
