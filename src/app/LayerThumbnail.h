#pragma once

#include <QImage>
#include <QSize>

namespace quill {

class Bitmap;

// The grey shown where a thumbnail's picture is transparent or absent.
inline constexpr QRgb thumbnailBackground = qRgb(128, 128, 128);

// A small copy of a picture for the thumbnail grid: the whole picture scaled by nearest neighbour
// to fit inside `bounds` with its aspect kept (at least 1 x 1), its alpha plane honoured over
// grey. Only the thumbnail's pixels are read, so a large picture costs no more than a small one.
// An empty picture gives a null image.
QImage makeLayerThumbnail(Bitmap& picture, QSize bounds);

} // namespace quill
