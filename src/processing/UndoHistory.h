#pragma once

#include "processing/UndoSink.h"

#include <cstdint>
#include <deque>
#include <memory>

namespace quill {

class Bitmap;

// Copies of pictures taken before they were changed, newest last, within a memory budget: a new
// step drops the oldest ones until the steps fit, though the newest step is always kept (undo
// of the last operation never fails for want of room). The undo of a processing component used
// without a host that keeps its own; several components may share one.
class UndoHistory : public UndoSink {
  public:
    static constexpr std::int64_t defaultBudget = std::int64_t(512) << 20; // 512 MiB

    explicit UndoHistory(std::int64_t budgetBytes = defaultBudget);
    ~UndoHistory() override;

    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    // Keeps a copy of the picture (pixels, palette, alpha plane) with the owner it belongs to.
    void push(const void* owner, const Bitmap& picture);
    // Keeps a copy already made.
    void keepBefore(std::unique_ptr<Bitmap> before, const void* owner) override;
    // Puts the newest step back into `target` (its owner's picture) and removes it.
    void restoreNewest(Bitmap& target);
    // Removes the newest step.
    void dropNewest();
    void clear();

    bool isEmpty() const { return steps_.empty(); }
    int count() const { return int(steps_.size()); }
    const void* newestOwner() const;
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

// Puts a kept copy back into `target`, including the absence of an alpha plane.
void restorePicture(const Bitmap& before, Bitmap& target);

} // namespace quill
