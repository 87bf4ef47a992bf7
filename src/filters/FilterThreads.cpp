#include "filters/FilterThreads.h"

#include "pixels/ParallelBands.h"

#include <opencv2/core.hpp>

#include <mutex>

namespace quill {

void useProjectThreadCount()
{
    // Setting OpenCV's count rebuilds its worker pool, so it is done only on a change.
    static std::mutex guard;
    static int given = 0;
    const int count = threadCount();
    std::lock_guard lock(guard);
    if (count == given)
        return;
    cv::setNumThreads(count);
    given = count;
}

} // namespace quill
