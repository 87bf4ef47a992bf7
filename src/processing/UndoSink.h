#pragma once

#include <memory>

namespace quill {

class Bitmap;

// Where a processing operation leaves the picture as it was before it changed it: the undo step
// of that operation. A window's host makes it part of its own history; a processor used alone
// keeps it in its UndoHistory.
class UndoSink {
  public:
    virtual ~UndoSink() = default;

    // Takes over the copy made before the change (pixels, palette, alpha plane; no alpha plane
    // when the picture had none) of the picture of `owner`.
    virtual void keepBefore(std::unique_ptr<Bitmap> before, const void* owner) = 0;
};

} // namespace quill
