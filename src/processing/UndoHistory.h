#pragma once

#include <cstdint>
#include <deque>
#include <memory>

namespace quill {

class Bitmap;

// Copies of pictures taken before they were changed, newest last, within a memory budget: a new
// step drops the oldest ones until the steps fit, though the newest step is always kept (undo
// of the last operation never fails for want of room). Several processing components of one
// window may share one history.
class UndoHistory {
  public:
    static constexpr std::int64_t defaultBudget = std::int64_t(512) << 20; // 512 MiB

    explicit UndoHistory(std::int64_t budgetBytes = defaultBudget);
    ~UndoHistory();

    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Keeps a copy of the picture (pixels, palette, alpha plane) with the owner it belongs to.
    void push(const void* owner, const Bitmap& picture);
    // Puts the newest step back into `target` (its owner's picture) and removes it.
    void restoreNewest(Bitmap& target);
    // Removes the newest step.
    void dropNewest();
    // Removes the newest step and hands its picture over (null when there is none).
    std::unique_ptr<Bitmap> takeNewest();
    void clear();

    bool isEmpty() const { return steps_.empty(); }
    int count() const { return int(steps_.size()); }
    const void* newestOwner() const;
    const Bitmap* newestPicture() const;
    // Bytes held by all steps (rows of the pictures and of their alpha planes).
    std::int64_t bytes() const { return bytes_; }
    std::int64_t budget() const { return budget_; }
    // A smaller budget drops old steps at once.
    void setBudget(std::int64_t budgetBytes);

  private:
    struct Step {
        const void* owner;
        std::unique_ptr<Bitmap> picture;
        std::int64_t bytes;
    };
    void trim();

    std::deque<Step> steps_;
    std::int64_t bytes_ = 0;
    std::int64_t budget_;
};

} // namespace quill
