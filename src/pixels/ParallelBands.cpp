#include "pixels/ParallelBands.h"

#include "pixels/WorkCancellation.h"

#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace quill {
namespace {

std::atomic<int> requestedThreads{0};

int processorCores()
{
    return std::max(1, tbb::info::default_concurrency());
}

// One arena per thread count, made when first needed and kept for the run: making one costs more
// than a band of pixels, and another thread may still be working in an earlier one.
tbb::task_arena& arenaFor(int threads)
{
    static std::mutex guard;
    static std::map<int, std::unique_ptr<tbb::task_arena>> arenas;
    std::lock_guard lock(guard);
    auto& arena = arenas[threads];
    if (!arena) {
        arena = std::make_unique<tbb::task_arena>(threads);
        arena->initialize();
    }
    return *arena;
}

// Row where band `band` of `bands` starts: the rows shared out as evenly as whole rows allow.
int bandStart(int band, int bands, int rows)
{
    return static_cast<int>(static_cast<long long>(rows) * band / bands);
}

} // namespace

int threadCount()
{
    const int requested = requestedThreads.load(std::memory_order_relaxed);
    return requested > 0 ? requested : processorCores();
}

void setThreadCount(int count)
{
    requestedThreads.store(std::max(0, count), std::memory_order_relaxed);
}

void forEachBand(int rows, int minBandRows, const std::function<void(int, int)>& work)
{
    if (rows <= 0)
        return;
    // Worker threads have no flag of their own: the caller's is looked at before each band.
    const CancelFlag* cancel = currentCancelFlag();
    stopIfCancelled(cancel);
    const int threads = threadCount();
    minBandRows = std::max(1, minBandRows);
    if (threads <= 1 || rows < 2 * minBandRows) {
        work(0, rows);
        return;
    }
    // A few bands per thread even out bands of uneven cost (a layer covering only part of the
    // target) without cutting the work so fine that scheduling shows. The cuts are made here, not
    // by the scheduler, so that every band keeps its minimum.
    const int bands = std::min(rows / minBandRows, threads * 4);
    const int processorCount = std::min(threads, processorCores());
    arenaFor(processorCount).execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, bands, 1),
            [&](const tbb::blocked_range<int>& range) {
                for (int band = range.begin(); band < range.end(); ++band) {
                    stopIfCancelled(cancel);
                    work(bandStart(band, bands, rows), bandStart(band + 1, bands, rows));
                }
            },
            tbb::simple_partitioner());
    });
}

ScopedThreadCount::ScopedThreadCount(int count) : previous_(requestedThreads.load())
{
    setThreadCount(count);
}

ScopedThreadCount::~ScopedThreadCount()
{
    requestedThreads.store(previous_);
}

} // namespace quill
