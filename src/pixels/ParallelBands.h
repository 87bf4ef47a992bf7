#pragma once

#include <functional>

namespace quill {

// The number of threads the banded pixel work uses: the processor's cores unless set otherwise
// (the render tool's --threads, tests and benchmarks set it).
int threadCount();

// 0 goes back to the processor's cores; 1 runs everything on the calling thread.
void setThreadCount(int count);

// Runs work(firstRow, endRow) over bands that together cover [0, rows) exactly once. With more
// than one thread and at least two bands' worth of rows, the bands run on the worker threads and
// this returns when all are done; each band has at least minBandRows rows.
// Results must not depend on where the bands are cut: every row is computed on its own.
// Throws WorkCancelled, between bands, once the calling thread's CancelFlag is raised.
void forEachBand(int rows, int minBandRows, const std::function<void(int firstRow, int endRow)>& work);

// Sets the thread count for one scope and puts the previous one back.
class ScopedThreadCount {
public:
    explicit ScopedThreadCount(int count);
    ~ScopedThreadCount();
    ScopedThreadCount(const ScopedThreadCount&) = delete;
    ScopedThreadCount& operator=(const ScopedThreadCount&) = delete;

private:
    int previous_;
};

} // namespace quill
