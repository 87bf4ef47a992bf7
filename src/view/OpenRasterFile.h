#pragma once

#include <QString>

#include <string>
#include <vector>

namespace quill {

class Bitmap;
class LayerView;

// The file name names an OpenRaster file (".ora", any case).
bool isOpenRasterName(const QString& fileName);

// Saves the view's whole stack as an OpenRaster file, with the flattened picture of "Save merged
// layers..." as its merged image and a thumbnail of it. Throws OpenRasterError; an existing file
// stays as it was on failure.
void saveStackAsOpenRaster(const LayerView& view, const QString& fileName);

// Replaces the view's stack by the file's layers, only once all of them were read (a failure
// throws OpenRasterError and leaves the stack as it was). Returns the composite ops of the file
// that this program does not have, read as normal, for the user to be told.
std::vector<std::string> loadStackFromOpenRaster(LayerView& view, const QString& fileName);

// A copy of the picture scaled down by area averaging to fit within side x side (a picture that
// fits already is copied); 24-bit, no alpha plane.
void makeThumbnail(const Bitmap& picture, int side, Bitmap& thumbnail);

} // namespace quill
