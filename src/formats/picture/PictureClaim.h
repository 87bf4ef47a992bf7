#pragma once

#include <QByteArray>
#include <QSize>

#include <cstdint>

namespace quill {

// Checks, before a picture file is decoded, what its header claims against what its bytes can
// hold and what the machine can spare. Toolkit readers decode whatever a header claims and
// leave the rest blank (JPEG) or as the heap held it (BMP), so a few hundred bytes could ask for
// gigabytes. `format` is the toolkit's name for it ("jpeg", "png", "bmp", ...), `head` the
// file's first bytes (a few hundred are enough), `fileBytes` its whole length. Refuses with
// std::runtime_error saying why:
// - pixels beyond what the format's best compression could put in the file's bytes (formats
//   whose best compression is unbounded, such as GIF, WebP and RLE-coded BMP, have no such
//   bound);
// - an uncompressed BMP cut short of its rows;
// - pixels at 4 bytes each beyond `budget` bytes.
void checkPictureClaim(const QByteArray& format, const QSize& size, const QByteArray& head, std::int64_t fileBytes,
                       std::int64_t budget);

// The bytes a decoded picture may take: the setting when one is made (bytes; -1, the initial
// value, for none), else the memory available to the program (4 GiB when that cannot be told).
std::int64_t pictureDecodeBudget();
void setPictureDecodeBudget(std::int64_t bytes);

} // namespace quill
