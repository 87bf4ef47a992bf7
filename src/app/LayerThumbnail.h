#pragma once

#include <QImage>
#include <QSize>

namespace quill {

class Bitmap;

// The grey shown where a thumbnail's picture is transparent or absent.
inline constexpr QRgb thumbnailBackground = qRgb(128, 128, 128);

// A small copy of a picture for the thumbnail grid: the whole picture scaled by nearest neighbour
// to fit inside `bounds` (logical pixels) with its aspect kept (at least 1 x 1), its alpha plane
// honoured over grey. It is rendered at the device pixel ratio of the screen it is shown on and
// carries that ratio, so that it is drawn 1:1 on the device: each side is its logical length times
// the ratio, rounded as the toolkit rounds when it asks an icon for a pixmap of that size. Only
// the thumbnail's pixels are read, so a large picture costs no more than a small one. An empty
// picture gives a null image.
QImage makeLayerThumbnail(Bitmap& picture, QSize bounds, double devicePixelRatio = 1.0);

} // namespace quill
