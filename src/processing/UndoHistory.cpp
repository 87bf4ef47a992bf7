/*
 * Keeps copies of pictures taken before a change as a stack of steps, newest at the back of a
 * deque, with a running byte total that every add and removal updates. push copies a picture and
 * hands it to keepBefore, which counts the copy's bytes, appends it and then trims the oldest
 * steps while the total is over budget. restoreNewest copies the newest step into the target and
 * pops it, while dropNewest and clear remove steps without restoring anything.
 */
#include "processing/UndoHistory.h"

#include "pixels/Bitmap.h"

#include <algorithm>
#include <stdexcept>

namespace quill {

namespace {

std::int64_t bytesOf(const Bitmap& picture)
{
    // Counting uses row length times height, so any padding at the end of each row is counted too;
    // an alpha plane adds its own rows the same way.
    std::int64_t bytes = std::int64_t(picture.getRowLen()) * picture.getHeight();
    if (const Bitmap* alpha = picture.getAlphaChannelIfAny())
        bytes += std::int64_t(alpha->getRowLen()) * alpha->getHeight();
    return bytes;
}

} // namespace

// A negative budget becomes 0, and with that budget trim keeps only the newest step.
UndoHistory::UndoHistory(std::int64_t budgetBytes) : budget_(std::max<std::int64_t>(budgetBytes, 0)) {}

UndoHistory::~UndoHistory() = default;

void restorePicture(const Bitmap& before, Bitmap& target)
{
    target.assign(before);
    // A copy of a picture without alpha plane takes away one made since.
    if (!before.getHasAlphaChannel() && target.getHasAlphaChannel())
        target.setAlphaChannel(nullptr);
}

void UndoHistory::push(const void* owner, const Bitmap& picture)
{
    auto copy = std::make_unique<Bitmap>();
    copy->assign(picture);
    keepBefore(std::move(copy), owner);
}

void UndoHistory::keepBefore(std::unique_ptr<Bitmap> before, const void* owner)
{
    if (!before)
        return;
    const std::int64_t bytes = bytesOf(*before);
    steps_.push_back({owner, std::move(before), bytes});
    bytes_ += bytes;
    trim();
}

void UndoHistory::restoreNewest(Bitmap& target)
{
    if (steps_.empty())
        throw std::logic_error("There is nothing to undo");
    restorePicture(*steps_.back().picture, target);
    dropNewest();
}

void UndoHistory::dropNewest()
{
    if (steps_.empty())
        return;
    bytes_ -= steps_.back().bytes;
    steps_.pop_back();
}

void UndoHistory::clear()
{
    steps_.clear();
    bytes_ = 0;
}

const void* UndoHistory::newestOwner() const
{
    return steps_.empty() ? nullptr : steps_.back().owner;
}

void UndoHistory::setBudget(std::int64_t budgetBytes)
{
    budget_ = std::max<std::int64_t>(budgetBytes, 0);
    trim();
}

void UndoHistory::trim()
{
    // Checking size > 1 keeps the newest step even when it alone is over budget. With budget 100
    // and steps of 60, 70 and 80 (210 in all), 60 goes (150), then 70 goes (80), and the loop
    // stops.
    while (steps_.size() > 1 && bytes_ > budget_) {
        bytes_ -= steps_.front().bytes;
        steps_.pop_front();
    }
}

} // namespace quill
