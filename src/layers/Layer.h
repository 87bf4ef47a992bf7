#pragma once

#include "layers/LayerSettings.h"
#include "pixels/Bitmap.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quill {

// One entry of the view's layer stack: a buffer plus how it is drawn. The settings are read and
// written directly by the list, painter, merger, mouse code, layers file and panel.
class Layer : public LayerSettings {
  public:
    // A layer with a new buffer. With a template the buffer gets the template's shape (and
    // location; a new owned platform bitmap for a platform-bitmap template) but not its pixels.
    explicit Layer(const Bitmap* shapeTemplate = nullptr);
    // A layer that adopts the given buffer (null makes an empty one).
    explicit Layer(std::unique_ptr<Bitmap> adopted);
    virtual ~Layer();

    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Resets the settings to their defaults but keeps buffer, name and the filter settings.
    void setDefaults();
    // Copies settings and a deep copy of the buffer (with its alpha plane). The copy shares the
    // source's user data block without owning it: its userDataLength stays 0.
    void assign(const Layer& source);

    // Display size: width/height when not 0, else the buffer's size.
    std::int32_t getWidth() const;
    std::int32_t getHeight() const;

    Bitmap& getBitmap() { return *bitmap_; }
    const Bitmap& getBitmap() const { return *bitmap_; }
    // Puts another buffer in place (null makes an empty one) and hands back the previous one.
    std::unique_ptr<Bitmap> replaceBitmap(std::unique_ptr<Bitmap> bitmap);

    // A new zero-filled user data block of `length` bytes owned by this layer (0 clears it).
    void allocateUserData(std::int32_t length);

  private:
    std::unique_ptr<Bitmap> bitmap_;
};

} // namespace quill
