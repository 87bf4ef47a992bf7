#pragma once

#include "pixels/Bitmap.h"

#include <cstdint>
#include <span>

namespace quill {

// Row access to a 24-bit composition target: through the caller's table of row starts when one
// is given, else through the buffer (where a file row stays valid only until the next one).
class TargetRows {
  public:
    TargetRows(Bitmap& target, std::span<std::uint8_t* const> table)
        : target_(target), table_(table), width_(target.getWidth()), height_(target.getHeight())
    {
    }

    std::uint8_t* row(int y) const
    {
        return table_.empty() ? target_.getScanLine(y) : table_[std::size_t(y)];
    }
    int width() const { return width_; }
    int height() const { return height_; }
    std::span<std::uint8_t* const> table() const { return table_; }
    Bitmap& bitmap() const { return target_; }

  private:
    Bitmap& target_;
    std::span<std::uint8_t* const> table_;
    int width_;
    int height_;
};

} // namespace quill
