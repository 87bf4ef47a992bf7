#pragma once

#include <atomic>
#include <stdexcept>

namespace quill {

// Long work stops when the user cancels it instead of running to its end on cores nobody waits
// for: whoever starts the work on a thread gives that thread a CancelFlag, and the banded loops
// look at it between bands of rows. Work that sees it raised throws WorkCancelled; its result is
// incomplete and must be dropped.
class CancelFlag {
  public:
    void raise() { raised_.store(true, std::memory_order_relaxed); }
    bool isRaised() const { return raised_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> raised_{false};
};

class WorkCancelled : public std::runtime_error {
  public:
    WorkCancelled() : std::runtime_error("The work was cancelled") {}
};

// The flag of the work running on the calling thread, or null when nobody can cancel it. Loops
// that share their rows out over other threads take it there themselves.
const CancelFlag* currentCancelFlag();

// Throws WorkCancelled when `flag` is raised.
inline void stopIfCancelled(const CancelFlag* flag)
{
    if (flag && flag->isRaised())
        throw WorkCancelled();
}

// Gives the calling thread `flag` for one scope and puts the previous one back.
class ScopedCancelFlag {
  public:
    explicit ScopedCancelFlag(const CancelFlag& flag);
    ~ScopedCancelFlag();
    ScopedCancelFlag(const ScopedCancelFlag&) = delete;
    ScopedCancelFlag& operator=(const ScopedCancelFlag&) = delete;

  private:
    const CancelFlag* previous_;
};

} // namespace quill
